// Command-line helpers shared by the archivers: the walk over the words, help/version
// words, wildcards, and the search for the archive a base name stands for.
#include "tools/common/args_common.h"

#include "base/dos_cp437.h"
#include "base/host_path.h"
#include "contract/archivers.h"
#include "platform/dos_names.h"
#include "tools/common/version.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

bool args_is_help(const char *arg)
{
    return strcmp(arg, "-h") == 0 || strcmp(arg, "-?") == 0 || strcmp(arg, "--help") == 0;
}

bool args_is_version(const char *arg)
{
    return strcmp(arg, "--version") == 0;
}

// Steps `at` before reading, so a fresh cursor at 0 skips argv[0]. `*word` and `*kind` are
// meaningful only when it returns true.
bool args_next(ArgsCursor *cursor, ArgsWord *kind, const char **word)
{
    while (++cursor->at < cursor->argc) {
        const char *arg = cursor->argv[cursor->at];
        *word = arg;
        if (!cursor->switches) {
            *kind = ArgsWord::name;
        } else if (strcmp(arg, END_OF_SWITCHES) == 0) {
            // Only the first "--" gets here: once `switches` is false, a second one is returned as
            // a name.
            cursor->switches = false;
            continue;
        } else if (args_is_help(arg)) {
            *kind = ArgsWord::help;
        } else if (args_is_version(arg)) {
            *kind = ArgsWord::version;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            *kind = ArgsWord::option;
        } else {
            *kind = ArgsWord::name;
        }
        return true;
    }
    // Undoes the step past the end, so further calls keep returning false and `at` stays at argc.
    cursor->at = cursor->argc;
    return false;
}

const char *args_next_value(ArgsCursor *cursor)
{
    // At the last word `at` stays put. Otherwise the word is taken unsorted, so even "--" becomes
    // a value and leaves `switches` on.
    if (cursor->at + 1 >= cursor->argc)
        return nullptr;
    return cursor->argv[++cursor->at];
}

void args_print_version(const char *program)
{
    printf("%s %s\n", program, TOOLS_VERSION);
}

bool args_has_wildcard(const char *text)
{
    return strpbrk(text, "*?") != nullptr;
}

static bool ends_with_zip(const std::string &name)
{
    // The size test keeps a bare ".zip" from counting as a name with an extension.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

ArgsArchive args_find_archive(const char *name, std::string *path)
{
    std::string given = name;
    if (given.empty() || given.back() == '/')
        return ArgsArchive::bad;

    if (ends_with_zip(given) && is_regular(given)) {
        *path = given;
        return ArgsArchive::found;
    }
    // Any other extension is kept: "notes.txt" becomes "notes.txt.zip".
    std::string wanted = ends_with_zip(given) ? given : given + ".zip";

    // Case-insensitive search of the directory the name lives in.
    size_t slash = wanted.rfind('/');
    // For "/a/b" this gives dir "/a", prefix "/a/" and base "b.zip". A slash at position 0 keeps
    // "/" as the directory, and without a slash the prefix stays empty, so the result gets no
    // "./".
    std::string dir = slash == std::string::npos ? "." : wanted.substr(0, slash == 0 ? 1 : slash);
    std::string prefix = slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    // Only the extension changes case: "Notes.zip" gives "Notes.ZIP". `wanted` ends in ".zip" in
    // some case, so `base` has at least four characters.
    std::string exact_upper = base.substr(0, base.size() - 4) + ".ZIP";

    std::string best;
    // 3 is worse than any real rank, so the first match is always taken.
    int best_rank = 3; // 0 exact lower, 1 exact upper, 2 any case
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, base.c_str()) != 0 || !is_regular(prefix + e->d_name))
                continue;
            int rank = base == e->d_name ? 0 : exact_upper == e->d_name ? 1 : 2;
            // Makes the choice independent of readdir order. For "notes", notes.ZIP (rank 1) beats
            // NOTES.zip and Notes.zip (both 2); between those two, NOTES.zip comes first in byte
            // order.
            if (rank < best_rank || (rank == best_rank && strcmp(e->d_name, best.c_str()) < 0)) {
                best = e->d_name;
                best_rank = rank;
            }
        }
        closedir(d);
    }
    if (!best.empty()) {
        *path = prefix + best;
        return ArgsArchive::found;
    }

    // A DOS name: an 8.3 alias of a long host name.
    if (dos_cp437_key(base).size() <= 12) {
        std::string host;
        if (host_name_of_dos(dir.c_str(), base.c_str(), &host) && is_regular(prefix + host)) {
            *path = prefix + host;
            return ArgsArchive::found;
        }
    }

    struct stat st;
    // Only a directory is refused here; something else that is not a regular file, such as a FIFO,
    // still yields new_archive.
    if (stat(wanted.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ArgsArchive::bad;
    *path = wanted;
    return ArgsArchive::new_archive;
}

std::string args_not_regular(unsigned mode, bool through_link)
{
    const char *kind = S_ISDIR(mode)                    ? "a directory"
                       : S_ISFIFO(mode)                 ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISLNK(mode)                  ? "a symbolic link"
                                                        : "of an unknown type";
    return std::string("not a regular file (") + (through_link ? "a symbolic link to " : "") +
           kind + ")";
}

std::string args_no_archive(const std::string &path, const char *missing)
{
    struct stat st;
    // lstat sees a link itself, so it can be told apart from its target; the stat below then
    // follows it. A dangling link gives `missing`, a link to a FIFO "not a regular file (a
    // symbolic link to a FIFO)".
    if (lstat(path.c_str(), &st) != 0)
        return missing;
    if (!S_ISLNK(st.st_mode))
        return S_ISREG(st.st_mode) ? missing : args_not_regular(st.st_mode);
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode))
        return missing;
    return args_not_regular(target.st_mode, true);
}
