// Fuzz target: the archivers' list-file reader ("@kvtemp.$$$"). Names come out
// trimmed, never empty, without line ends or the 0x1A end mark; reading the same
// bytes from a file gives the same names.
#include "tests/fuzz/fuzz_common.h"

#include "tools/common/listfile_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> names;
    listfile_parse(reinterpret_cast<const char *>(data), size, &names);
    bool too_long = false;
    for (const std::string &n : names) {
        FUZZ_CHECK(!n.empty(), "no empty name");
        FUZZ_CHECK(n.find('\n') == std::string::npos, "no line feed in a name");
        FUZZ_CHECK(n.find('\x1a') == std::string::npos, "0x1A ends the file");
        FUZZ_CHECK(n.front() != ' ' && n.front() != '\t', "leading blanks dropped");
        FUZZ_CHECK(n.back() != ' ' && n.back() != '\t' && n.back() != '\r',
                   "trailing blanks and CR dropped");
        too_long = too_long || n.size() > 4096;
    }
    int fd = open("list.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0 && write(fd, data, size) == ssize_t(size), "write list file");
    close(fd);
    std::vector<std::string> from_file{"kept"};
    bool ok = listfile_read("list.txt", &from_file);
    FUZZ_CHECK(ok == !too_long, "a name over 4096 bytes fails the read, nothing else");
    if (ok) {
        from_file.erase(from_file.begin());
        FUZZ_CHECK(from_file == names, "the file gives the names the text gives");
    }
    return 0;
}
