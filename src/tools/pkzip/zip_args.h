// pkzip.exe's command line:
//
//   pkzip [-a | -u | -v] [-r] [-p] [-e<x|n|f|s|0>] [-x<pattern>...]
//         [--encrypt [--password-fd=N]] [--] NAME [files...] [@listfile]
//
// Switches may stand anywhere and be combined ("-rp"); after "--" every word is a name.
// The first name is the archive, the others the files to add (list files among them).
#pragma once

#include "tools/common/args_common.h"

#include "tools/pkzip/zip_level.h"

#include <string>
#include <vector>

// What pkzip is asked to do (-a, -u, -v); none until a switch says.
enum class ZipAction { none, add, update, view };

struct ZipCommand {
    ZipAction action;
    bool recurse, keep_paths; // -r, -p
    bool encrypt;             // --encrypt
    int password_fd;          // --password-fd=N (only with --encrypt), or -1
    ZipLevel level;
    std::vector<std::string> excludes; // -x patterns
    std::string name;                  // the archive
    std::vector<std::string> specs;    // files, wildcards and @listfiles, in order
};

// Reads argv into *cmd (the action add when no switch names one). Nothing when the
// command line is fine; otherwise the exit code (ArgsEnd in args_common.h).
ArgsEnd pkzip_parse_args(int argc, char **argv, ZipCommand *cmd);

// Reports a fault of the command line on stderr, with where to find the switches;
// returns TOOL_EXIT_USAGE.
int pkzip_usage_error(const char *text);
