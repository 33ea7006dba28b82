// Directory search (find-first, find-next) over the DOS names of a directory:
// DOS wildcards, DOS attribute masks, and the attribute byte of a host entry.
//
// Wildcards work as DOS's file control blocks do: name and pattern are spread to
// 8 + 3 characters padded with blanks, '*' fills the rest of its part with '?', and
// '?' matches any character there, the padding included. So "*" matches only names
// without an extension, "*.*" every name, and "A?.ZIP" both A.ZIP and AB.ZIP.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/dos_state.h"

static char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Spreads "NAME.EXT" (or a pattern) into 11 blank-padded characters.
static void spread(const char *s, char out[11])
{
    memset(out, ' ', 11);
    int i = 0;
    while (*s && *s != '.') {
        if (*s == '*') {
            for (; i < 8; i++)
                out[i] = '?';
        } else if (i < 8) {
            out[i++] = upper(*s);
        }
        s++;
    }
    if (*s == '.')
        s++;
    i = 8;
    while (*s && *s != '.') {
        if (*s == '*') {
            for (; i < 11; i++)
                out[i] = '?';
        } else if (i < 11) {
            out[i++] = upper(*s);
        }
        s++;
    }
}

static bool match_spread(const char pattern[11], const char name[11])
{
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i])
            return false;
    return true;
}

bool dos_wildcard_match(const char *pattern, const char *name)
{
    char p[11], n[11];
    spread(pattern, p);
    spread(name, n);
    return match_spread(p, n);
}

// DOS returns an entry when every one of its hidden, system and directory bits is
// also in the mask; read-only and archive never keep an entry out.
static bool mask_admits(uint8_t attr, uint8_t mask)
{
    uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    return (attr & special & ~mask) == 0;
}

// The attribute byte, size and time of entry name in the directory open as dir_fd;
// false when the entry is gone.
static bool entry_attributes(int dir_fd, const char *name, DosFindEntry *e)
{
    struct stat st;
    uint8_t attr;
    if (fstatat(dir_fd, name, &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) {
            attr = DOS_ATTR_DIRECTORY;
        } else if (S_ISREG(st.st_mode)) {
            attr = DOS_ATTR_ARCHIVE;
            if (faccessat(dir_fd, name, W_OK, AT_EACCESS) != 0)
                attr |= DOS_ATTR_READONLY;
        } else {
            attr = DOS_ATTR_SYSTEM; // device, fifo, socket
        }
    } else if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        attr = DOS_ATTR_SYSTEM; // a link leading nowhere
    } else {
        return false;
    }
    if (name[0] == '.')
        attr |= DOS_ATTR_HIDDEN;
    e->attr = attr;
    e->size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    e->mtime = (int64_t)st.st_mtime;
    return true;
}

int dos_find_first(const char *pattern, uint8_t attr_mask, DosFind *f)
{
    f->matches.clear();
    f->next = 0;
    memset(&f->found, 0, sizeof f->found);
    if (!pattern)
        return -1;
    size_t length = strlen(pattern);
    if (length >= (size_t)DOS_PATH_MAX) {
        errno = ENAMETOOLONG;
        dos_set_error("path longer than %d characters", DOS_PATH_MAX - 1);
        return -1;
    }

    // The directory part ("C:\WORK\", "C:", "") and the name pattern after it.
    size_t split = 0;
    for (size_t i = 0; i < length; i++)
        if (pattern[i] == '\\' || pattern[i] == '/' || (i == 1 && pattern[i] == ':'))
            split = i + 1;
    const char *name_pattern = pattern + split;
    if (*name_pattern == 0) {
        errno = ENOENT;
        return -1;
    }
    std::string dir_part(pattern, split);
    DosState &s = dos_state();
    std::string host;
    int drive;
    if (dir_part.empty()) {
        host = s.cwd[s.current];
    } else if (dir_part.size() == 2 && dir_part[1] == ':') {
        drive = upper(dir_part[0]) - 'A';
        if (!dos_drive_mapped(drive)) {
            errno = ENODEV;
            return -1;
        }
        host = s.cwd[drive];
    } else if (!resolve_dos_path(dir_part.c_str(), false, &drive, &host)) {
        return -1;
    }

    DosNameTableRef table = dos_names_of_dir(host.c_str());
    if (!table)
        return -1;
    int dir_fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return -1;

    char want[11];
    spread(name_pattern, want);
    for (size_t i = 0; i < table->names.size(); i++) {
        const DosName &n = table->names[i];
        if (n.dos[0] == 0)
            continue;
        char have[11];
        spread(n.dos, have);
        if (!match_spread(want, have))
            continue;
        const char *name = dos_name_host(*table, i);
        // Entries the mask keeps out whatever they lead to need no stat.
        if (name[0] == '.' && !(attr_mask & DOS_ATTR_HIDDEN))
            continue;
        if (n.type == DT_DIR && !(attr_mask & DOS_ATTR_DIRECTORY))
            continue;
        DosFindEntry e;
        memcpy(e.name, n.dos, sizeof e.name);
        if (!entry_attributes(dir_fd, name, &e) || !mask_admits(e.attr, attr_mask))
            continue;
        f->matches.push_back(e);
    }
    close(dir_fd);
    if (f->matches.empty()) {
        errno = ENOENT;
        return -1;
    }
    return dos_find_next(f);
}

int dos_find_next(DosFind *f)
{
    if (f->next >= f->matches.size())
        return -1;
    f->found = f->matches[f->next++];
    return 0;
}
