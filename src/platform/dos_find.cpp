// Directory search (find-first, find-next) over the DOS names of a directory:
// DOS wildcards, DOS attribute masks, and the attribute byte of a host entry.
//
// Answers come in the byte order of the DOS names (as the file list is sorted), not in
// the order of the host names the table is built in.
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

#include "base/ascii.h"
#include "base/dos_cp437.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/dos_state_private.h"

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
            out[i++] = ascii_upper(*s);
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
            out[i++] = ascii_upper(*s);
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
    spread(dos_cp437_key(pattern).c_str(), p);
    spread(dos_cp437_key(name).c_str(), n);
    return match_spread(p, n);
}

// DOS returns an entry when every one of its hidden, system and directory bits is
// also in the mask; read-only and archive never keep an entry out.
static bool mask_admits(uint8_t attr, uint8_t mask)
{
    uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    return (attr & special & ~mask) == 0;
}

// The attribute byte, size and time of the host entry at path; false when it is gone.
static bool entry_attributes(const char *path, bool hidden, DosFindEntry *e)
{
    struct stat st;
    uint8_t attr;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            attr = DOS_ATTR_DIRECTORY;
        } else if (S_ISREG(st.st_mode)) {
            attr = DOS_ATTR_ARCHIVE;
            if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
                attr |= DOS_ATTR_READONLY;
        } else {
            attr = DOS_ATTR_SYSTEM; // device, fifo, socket
        }
    } else if (lstat(path, &st) == 0) {
        attr = DOS_ATTR_SYSTEM; // a link leading nowhere
    } else {
        return false;
    }
    if (hidden)
        attr |= DOS_ATTR_HIDDEN;
    e->attr = attr;
    e->size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    e->mtime = (int64_t)st.st_mtime;
    e->dev = (uint64_t)st.st_dev;
    e->ino = (uint64_t)st.st_ino;
    return true;
}

static int find_first(const char *pattern, uint8_t attr_mask, int exact, DosFind *f)
{
    f->table.reset();
    f->dir.clear();
    f->next = 0;
    f->mask = attr_mask;
    f->exact = exact;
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
    int drive;
    if (dir_part.empty()) {
        f->dir = s.cwd[s.current];
    } else if (dir_part.size() == 2 && dir_part[1] == ':') {
        drive = ascii_upper(dir_part[0]) - 'A';
        if (!dos_drive_mapped(drive)) {
            errno = ENODEV;
            return -1;
        }
        f->dir = s.cwd[drive];
    } else if (!resolve_dos_path(dir_part.c_str(), false, &drive, &f->dir)) {
        return -1;
    }

    f->table = dos_names_of_dir(f->dir.c_str());
    if (!f->table)
        return -1;
    // The pattern in either encoding and either case, as dos_wildcard_match takes it:
    // the names it meets are DOS forms already.
    spread(dos_cp437_key(name_pattern).c_str(), f->pattern);
    return dos_find_next(f);
}

bool dos_dir_readable(const char *dos_dir)
{
    int drive;
    std::string host;
    std::string dir = dos_dir ? dos_dir : "";
    while (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();
    if (!resolve_dos_path(dir.c_str(), false, &drive, &host))
        return false;
    return dos_names_of_dir(host.c_str()) != nullptr;
}

int dos_find_first(const char *pattern, uint8_t attr_mask, DosFind *f)
{
    return find_first(pattern, attr_mask, -1, f);
}

int dos_find_first_exact(const char *pattern, uint8_t attr, DosFind *f)
{
    return find_first(pattern, attr, attr, f);
}

// Whether table entry i can answer the search, judged from its DOS name and the type
// readdir gave, before any stat: what the mask keeps out whatever it leads to is
// passed over here.
static bool candidate(const DosFind *f, size_t i)
{
    const DosNameTable &t = *f->table;
    const DosName &n = t.names[i];
    if (n.dos[0] == 0)
        return false;
    char have[11];
    spread(n.dos, have);
    if (!match_spread(f->pattern, have))
        return false;
    if (dos_name_host(t, i)[0] == '.' && !(f->mask & DOS_ATTR_HIDDEN))
        return false;
    if (n.type == DT_DIR && !(f->mask & DOS_ATTR_DIRECTORY))
        return false;
    // A plain file's byte always has the archive bit, a directory's the directory bit.
    if (f->exact >= 0 && n.type == DT_REG && !(f->exact & DOS_ATTR_ARCHIVE))
        return false;
    if (f->exact >= 0 && n.type == DT_DIR && !(f->exact & DOS_ATTR_DIRECTORY))
        return false;
    return true;
}

int dos_find_next(DosFind *f)
{
    if (!f->table)
        return -1;
    const DosNameTable &t = *f->table;
    std::string path = f->dir;
    if (path != "/")
        path += '/';
    size_t dir_length = path.size();
    while (f->next < t.dos_order.size()) {
        size_t i = t.dos_order[f->next++];
        if (!candidate(f, i))
            continue;
        const char *name = dos_name_host(t, i);
        path.resize(dir_length);
        path.append(name, t.names[i].host_length);
        DosFindEntry e;
        memcpy(e.name, t.names[i].dos, sizeof e.name);
        if (!entry_attributes(path.c_str(), name[0] == '.', &e) || !mask_admits(e.attr, f->mask))
            continue;
        if (f->exact >= 0 && e.attr != f->exact)
            continue;
        f->found = e;
        return 0;
    }
    errno = ENOENT;
    return -1;
}
