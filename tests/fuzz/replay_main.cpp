// Replays fuzz inputs without libFuzzer: runs LLVMFuzzerTestOneInput once on every
// file of the directories (or files) named on the command line, so the seed and
// finding corpora run as ordinary tests with the normal compiler.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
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

int main(int argc, char **argv)
{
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
    return files.empty() ? 1 : 0;
}
