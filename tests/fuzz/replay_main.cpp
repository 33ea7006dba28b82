// Replays fuzz inputs without libFuzzer: runs LLVMFuzzerTestOneInput once on every
// file of the directories (or files) named on the command line, so the seed and
// finding corpora run as ordinary tests with the normal compiler. The signals libFuzzer
// handles get a stand-in handler first, which must still be in place after the last input.
#include "tests/fuzz/fuzz_common.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

static bool read_file(const std::string &path, std::vector<uint8_t> *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char buf[65536];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}

// Where libFuzzer's handler would be: ends the program as the signal's default would.
static void fuzzer_stand_in(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

// Whether every signal libFuzzer handles still has the stand-in; names those that do not.
static bool fuzzer_signals_kept()
{
    bool kept = true;
    for (int sig : FUZZER_SIGNALS) {
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        if (now.sa_handler != fuzzer_stand_in) {
            fprintf(stderr, "the target took over %s, which libFuzzer handles itself\n",
                    strsignal(sig));
            kept = false;
        }
    }
    return kept;
}

int main(int argc, char **argv)
{
    struct sigaction stand_in = {};
    stand_in.sa_handler = fuzzer_stand_in;
    sigemptyset(&stand_in.sa_mask);
    for (int sig : FUZZER_SIGNALS)
        sigaction(sig, &stand_in, nullptr);

    // The targets may change the working directory when they start: name the inputs
    // by absolute paths first.
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        char *real = realpath(argv[i], nullptr);
        args.push_back(real ? real : argv[i]);
        free(real);
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        struct stat st;
        if (stat(arg.c_str(), &st) != 0)
            continue; // an empty findings folder may not exist in a checkout
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(arg);
            continue;
        }
        if (DIR *d = opendir(arg.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    files.push_back(arg + "/" + e->d_name);
            closedir(d);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> data;
    for (const std::string &path : files) {
        if (!read_file(path, &data)) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    fprintf(stderr, "replayed %zu inputs\n", files.size());
    if (!fuzzer_signals_kept())
        return 1;
    return files.empty() ? 1 : 0;
}
