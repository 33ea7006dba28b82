// pkunzip.exe's command line:
//
//   pkunzip [-e | -d | -t | -vb] [-o] [--password-fd=N] [--] NAME [@listfile | names | wildcards]
//
// Switches may stand anywhere and be combined ("-eo"); after "--" every word is a name.
// The first name is the archive, "@FILE" after it a list file, any other word a name or
// wildcard choosing members.
#pragma once

#include "tools/common/args_common.h"

#include <string>
#include <vector>

// What pkunzip is asked to do; the last of -e, -d, -t and -vb counts.
enum class PkunzipAction { extract, test, list };

struct PkunzipOptions {
    PkunzipAction action = PkunzipAction::extract;
    bool keep_dirs = false; // -d
    bool overwrite = false; // -o
    int password_fd = -1;   // --password-fd=N, or -1
    const char *archive = nullptr;
    std::vector<std::string> patterns;   // the names and wildcards, in order
    std::vector<std::string> list_files; // the list files' names, without the '@'
};

// Reads argv into *o. Nothing when the command line is fine; otherwise the exit code
// (ArgsEnd in args_common.h: TOOL_EXIT_USAGE for a bad switch or no archive named).
ArgsEnd pkunzip_parse_arguments(int argc, char **argv, PkunzipOptions *o);
