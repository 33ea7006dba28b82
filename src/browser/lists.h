// The browser's two name lists and the operations that fill, order and use them:
// sub-directories of a browse path, files matching a pattern, and making a path's
// drive and directory current.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.h"
#include "screen/screen.h"

constexpr int LIST_SLOTS = 400;
constexpr int LIST_MAX = 399; // entries a list can hold; the slot after the last is null

// 16 bytes, a NUL-terminated string: the name blank-padded to 14, mark at byte 13
// (0x11 marked, blank not), newline at 14, NUL at 15.
struct FileEntry {
    char text[16];
};
constexpr int MARK_BYTE = 13;
constexpr char MARK = 0x11;
using FileList = FileEntry *[LIST_SLOTS];

struct DirName {
    char name[13];
};
using DirList = DirName *[LIST_SLOTS];

// Each first releases what the list holds, then returns the number stored (0 to 399)
// with null in the slot after the last; *cut, when given, tells whether names beyond
// 399 were left out (the first 399 in search order are kept). scan_subdirs paints the
// first page into window (none when window is nullptr or nothing was found).
// scan_subdirs lists every plain sub-directory of the directory path names (path ends in
// '\*'), with or without an extension, in the order of the DOS names.
int scan_subdirs(const char *path, DirList dirs, WindowHandle window, bool *cut = nullptr);
// scan_files lists the plain files matching the DOS pattern ("C:\WORK\*.*", "*.zip"),
// unmarked, in search order. Entries that cannot be allocated end the list early.
int scan_files(FileList files, const char *pattern, bool *cut = nullptr);
// Puts the first count entries in the order of their names.
void sort_names(FileList files, int count);
// False when the directory of a browse path ("C:\WORK\*.*") exists but cannot be read,
// so that its empty lists do not pass for an empty directory.
bool directory_readable(const char *path);
// Makes the drive and directory of a browse path ("C:\WORK\*.*") current; a part that
// cannot be made current leaves the current drive or directory as it was.
void change_to_path(const char *path);

// Writes the 16 bytes of a FileEntry for a name of 1 to 12 characters (blanks up to and
// with the mark byte, newline, NUL). Any other length is refused: false, entry untouched.
bool fill_file_entry(FileEntry *entry, const char *name, int name_length);

// Releases the entries (and what scan_files remembered of them).
void free_file_list(FileList files);
void free_dir_list(DirList dirs);

// ---- what the user saw ------------------------------------------------------------
// scan_files remembers the host entry (device and inode) each entry it made was listed
// from, and the directory it searched. Before an operation writes its list file or runs a
// command, the names the user chose are looked up again: an 8.3 alias that a new entry
// took over in the meantime, or a browse path that now leads to another directory, must
// not make Kelva act on something the user never saw.

// The chosen set of one operation: the entries the user chose, each with the host entry it
// was listed from, and the directory they were listed in. The operation's request holds it.
struct ChosenEntry {
    std::string name; // the DOS name, looked up in the current directory
    DosFileId id;
};
struct ChosenSet {
    std::vector<ChosenEntry> entries;
    bool dir_known = false;
    DosFileId dir = {};
};
// Adds to chosen the directory of a scanned list and every marked entry scan_files made
// (entries made otherwise, such as archive members, are not file system entries and are
// left out).
void chosen_add_marked(ChosenSet *chosen, FileList files, int count);
// True when the current directory and every chosen name in it still lead to the host
// entries they were listed with (also when nothing was chosen).
bool chosen_unchanged(const ChosenSet &chosen);
