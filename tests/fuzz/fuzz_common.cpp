// The scratch directory of a fuzz process (see fuzz_common.h).
#include "tests/fuzz/fuzz_common.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{

// Empty until fuzz_scratch_dir has made the directory; the first-use test and the exit clean-up
// both go by that.
std::string scratch;

int remove_entry(const char *path, const struct stat *, int, struct FTW *ftw)
{
    // Level 0 is the directory being emptied, which has to stay.
    if (ftw->level > 0) {
        chmod(path, 0700); // an extracted read-only directory must still go
        remove(path);
    }
    return 0;
}

void remove_scratch()
{
    if (!scratch.empty()) {
        fuzz_empty_dir(scratch);
        rmdir(scratch.c_str());
    }
}

} // namespace

void fuzz_empty_dir(const std::string &dir)
{
    // FTW_DEPTH reports a directory after its entries, since remove takes only an empty one;
    // FTW_PHYS reports a symbolic link itself instead of walking into its target.
    nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

const std::string &fuzz_scratch_dir()
{
    if (scratch.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelva-fuzz-XXXXXX";
        char buf[4096];
        // mkdtemp overwrites the six X in place, so it needs a writable copy.
        snprintf(buf, sizeof buf, "%s", pattern.c_str());
        FUZZ_CHECK(mkdtemp(buf) != nullptr, "scratch directory");
        scratch = buf;
        FUZZ_CHECK(chdir(buf) == 0, "chdir to scratch");
        atexit(remove_scratch);
    }
    return scratch;
}

void fuzz_keep_fuzzer_signals(void (*install)())
{
    constexpr size_t COUNT = sizeof FUZZER_SIGNALS / sizeof FUZZER_SIGNALS[0];
    struct sigaction saved[COUNT];
    // A null new action only reads the current handler.
    for (size_t i = 0; i < COUNT; i++)
        sigaction(FUZZER_SIGNALS[i], nullptr, &saved[i]);
    install();
    for (size_t i = 0; i < COUNT; i++)
        sigaction(FUZZER_SIGNALS[i], &saved[i], nullptr);
}

void fuzz_quiet_stdout()
{
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The copy does not inherit O_CLOEXEC, so child processes stay quiet too.
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
}
