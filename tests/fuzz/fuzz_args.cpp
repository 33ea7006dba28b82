// Fuzz target: the archivers' command lines. The input is a DOS command tail, split
// the way the DOS layer splits it for a child (split_command_tail), then parsed by
// pkzip.exe's and pkunzip.exe's own parsers; the words also go through the member
// selection (names and DOS wildcards against real names and DOS forms).
#include "tests/fuzz/fuzz_common.h"

#include "platform/dos.h"
#include "tools/common/args_common.h"
#include "tools/common/messages_report.h"
#include "tools/pkunzip/pkunzip.h"
#include "tools/pkunzip/pkunzip_args.h"
#include "tools/pkzip/zip_args.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace
{

void parse_as_pkunzip(int argc, char **argv)
{
    PkunzipOptions o;
    ArgsEnd end = pkunzip_parse_arguments(argc, argv, &o);
    FUZZ_CHECK(end || o.archive != nullptr,
               "pkunzip accepted a command line without an archive name");
}

void parse_as_pkzip(int argc, char **argv)
{
    ZipCommand cmd;
    ArgsEnd end = pkzip_parse_args(argc, argv, &cmd);
    FUZZ_CHECK(end || !cmd.name.empty(), "pkzip accepted a command line without an archive name");
    FUZZ_CHECK(end || cmd.action != ZipAction::none,
               "pkzip accepted a command line without an action");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    messages_set_program("fuzz");
    fuzz_quiet_stdout(); // --help and --version texts
    fuzz_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string tail(reinterpret_cast<const char *>(data), size);
    tail = tail.substr(0, tail.find('\0')); // a command tail is a C string
    std::vector<std::string> words = split_command_tail(tail.c_str());
    for (const std::string &w : words) {
        FUZZ_CHECK(!w.empty() || tail.find('"') != std::string::npos, "no empty word unquoted");
        FUZZ_CHECK(w.find(' ') == std::string::npos || tail.find('"') != std::string::npos,
                   "blanks only inside quotes");
    }
    std::vector<char *> argv;
    std::string program = "prog";
    argv.push_back(program.data());
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;
    parse_as_pkunzip(argc, argv.data());
    parse_as_pkzip(argc, argv.data());

    // Every word as a pattern against its neighbours as real name and DOS form.
    for (size_t i = 0; i + 2 < words.size() && i < 8; i++) {
        select_matches(words[i], words[i + 1], words[i + 2]);
        if (words[i + 1].size() <= 12)
            dos_wildcard_match(words[i].c_str(), words[i + 1].c_str());
        args_has_wildcard(words[i].c_str());
    }
    return 0;
}
