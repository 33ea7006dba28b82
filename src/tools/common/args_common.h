// Command-line helpers shared by the archivers.
//
// Kelva hands the archivers their arguments as a DOS command tail split at blanks
// ("-a -en MYFILES @kvtemp.$$$" arrives as four words); users of a shell type the same
// forms. These helpers walk the words, recognise help and version requests and DOS
// wildcards, and find the archive a base name stands for.
#pragma once

#include <optional>
#include <string>

// What an archiver's argument parser answers, the same for every program: no value to
// go on with the work; an exit code when the program ends here (help or the version
// printed on stdout: TOOL_EXIT_OK; a fault of the command line told on stderr:
// TOOL_EXIT_USAGE).
using ArgsEnd = std::optional<int>;

// One word of a command line, as args_next sorts it.
enum class ArgsWord {
    help,    // "-h", "-?" or "--help" before "--"
    version, // "--version" before "--"
    option,  // any other word before "--" that starts with '-' and is more than "-"
    name,    // everything else: a name, "-" alone, and every word after "--"
};

// Walks argv[1 .. argc-1]. Every archiver's command line is read the same way: switches
// may stand anywhere, and the first "--" ends them (it is taken here, never returned).
struct ArgsCursor {
    int argc;
    char **argv;
    int at = 0;           // the word returned last
    bool switches = true; // no "--" yet
};

// The next word into *word and its kind into *kind; false after the last word.
bool args_next(ArgsCursor *cursor, ArgsWord *kind, const char **word);
// The word after the one returned last, whatever it is, for a switch that takes its
// value from it ("-x PATTERN"); the walk goes on after it. Null after the last word.
const char *args_next_value(ArgsCursor *cursor);

// "-h", "-?", "--help".
bool args_is_help(const char *arg);
// "--version".
bool args_is_version(const char *arg);
// "PROGRAM VERSION" on standard output; PROGRAM is the program file's name ("pkzip.exe").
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

// Why a file of this type (st_mode) is no archive: "not a regular file (a FIFO)", with
// through_link "not a regular file (a symbolic link to a device)".
std::string args_not_regular(unsigned mode, bool through_link = false);

// What to say of an archive name that found no archive: missing ("archive not found")
// when nothing stands at path, else why what stands there is none (args_not_regular).
std::string args_no_archive(const std::string &path, const char *missing);
