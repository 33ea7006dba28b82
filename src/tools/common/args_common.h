// Command-line helpers shared by the archivers.
//
// Kelva hands the archivers their arguments as a DOS command tail split at blanks
// ("-a -en MYFILES @kvtemp.$$$" arrives as four words); users of a shell type the same
// forms. These helpers recognise help and version requests, DOS wildcards, and find
// the archive a base name stands for.
#pragma once

#include <string>

// "-h", "-?", "--help".
bool args_is_help(const char *arg);
// "--version".
bool args_is_version(const char *arg);
// "PROGRAM VERSION" on standard output.
void args_print_version(const char *program);

// True when the text holds a DOS wildcard character ('*' or '?').
bool args_has_wildcard(const char *text);

// Result of args_find_archive.
enum class ArgsArchive {
    found,       // *path names an existing regular file
    new_archive, // nothing found; *path is the name to create (NAME + ".zip")
    bad,         // empty name, or a directory stands in the way
};

// Finds the archive that NAME stands for, in the directory NAME names (the current one
// when it has no '/'):
//  1. NAME itself when it ends in ".zip" (any case) and exists;
//  2. a directory entry equal to NAME + ".zip" without regard to case ("myfiles.ZIP"),
//     the exact spelling "NAME.zip" / "NAME.ZIP" first, otherwise the first in byte order;
//  3. the DOS name NAME.ZIP through the 8.3 name table of that directory (an alias
//     such as MYLONG~1 for "my long archive.zip");
//  4. otherwise a new archive: NAME + ".zip" (NAME as typed when it already ends in ".zip").
ArgsArchive args_find_archive(const char *name, std::string *path);
