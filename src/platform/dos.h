// DOS services on Linux: drive letters mapped to host directories, one current
// directory per drive, 8.3 names, directory search with DOS attribute masks and
// wildcards, text-mode files, and starting programs without a shell.
//
// Every screen of Kelva talks to the file system only through these calls, in
// DOS terms (C:\WORK\NOTES.TXT); the layer turns them into host paths.
//
// Threads. The drive table, the current drive and directories and the last error's text
// are one process-wide state without a lock, set up lazily by the first call that needs
// it; the current directory they follow is the process's own. So dos_init, the drive,
// path, search, file and program calls, host_to_dos, dos_to_host and dos_last_error belong
// to one thread: the main thread (of the front end, or of an archiver, which calls
// dos_init before it starts any other thread). Safe from any thread: default_drive_table,
// system_drive_table, dos_wildcard_match and split_command_tail, which keep no state, and
// the name tables of dos_names.h, which are shared under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_names.h"

// ---- drives --------------------------------------------------------------

constexpr int DOS_DRIVE_COUNT = 26; // LASTDRIVE

struct DriveTable {
    std::string host[DOS_DRIVE_COUNT]; // empty: letter not mapped
    int count;                         // letters that select-disk reports (26 by default)
};

// The default table from a home directory and the mount points found.
DriveTable default_drive_table(const char *home, const std::vector<std::string> &mount_points);
// The table of this machine: $HOME and the mount points under /media, /run/media, /mnt.
DriveTable system_drive_table();

// Installs a table; the current drive becomes the one whose host directory is the
// longest prefix of the process's working directory, each drive's current directory
// its root (the current drive's: the working directory). When no drive holds the
// working directory, the first mapped drive's root becomes current (and the working
// directory). Without a call, the first DOS call installs system_drive_table().
void dos_init(const DriveTable &table);

int dos_get_drive();          // 0 = A:
int dos_set_drive(int drive); // selects a mapped drive and chdirs there; returns the drive count
bool dos_drive_mapped(int drive);
// Current directory in DOS form ("C:\WORK", "C:\") into buf; -1 when it does not fit.
int dos_get_cwd(char *buf, size_t size);
int dos_chdir(const char *dos_path); // 0 on success
// Binds the DOS form of the current directory, as it reads now, to the host directory it
// leads to, for the rest of the run: a DOS path in that directory ("C:\KELVA\pkzip.exe")
// then leads into that host directory whatever entry later takes its 8.3 alias, and
// dos_get_cwd gives that form while the host directory is current. Kelva calls it once at
// start-up for the directory that holds it and the archivers. -1 when the current
// directory has no DOS form; a root directory needs no binding.
int dos_pin_current_dir();
// The DOS form of the directory dos_pin_current_dir bound ("C:\KELVA", or "C:\" for a
// root) into buf: where Kelva finds its archivers. -1 when nothing was pinned or it does
// not fit size.
int dos_pinned_dir(char *buf, size_t size);
// The launch folder: the directory the user started the installed `kelva` command in.
// Called once, after the start-up checks (and dos_pin_current_dir), with the host path
// the launcher handed over, which is not trusted: it counts only when realpath resolves
// it to an existing directory. A folder that is a mapped drive's root makes that drive
// current, at its root; the current directory (the program's own) changes nothing; any
// other folder becomes the root of a drive of its own, the first letter after the last
// mapped one from E: on, and that drive becomes current. Returns the drive current
// afterwards, or -1 when the folder cannot be used (nothing changes then), with the reason
// in dos_last_error() worded to follow "cannot be used: ": "it is gone", "it cannot be
// read" (nor entered), "its path is too long", "it is not a folder", "its path is not
// known" (not absolute), "no drive letter is left for it".
int dos_enter_launch_folder(const char *host_path);
// The zero-sector read of a floppy: 0 ready, 1 no such drive, 0x80 not ready.
int dos_floppy_probe(int drive);

// DOS path -> host path; false when a component does not exist (the last may be new
// when allow_new_last) or the result would not fit.
bool dos_to_host(const char *dos_path, std::string *host, bool allow_new_last = false);
// Host path -> DOS path ("D:\PROJEC~1\NOTES.TXT"); false when no drive holds it.
bool host_to_dos(const char *host_path, std::string *dos);

// ---- attributes and search -----------------------------------------------

constexpr uint8_t DOS_ATTR_READONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

struct DosFindEntry {
    char name[13]; // 8.3 name or alias
    uint8_t attr;
    uint64_t size;     // regular files; 0 otherwise
    int64_t mtime;     // seconds since the epoch
    uint64_t dev, ino; // the host entry it leads to (links followed, else the link itself)
};

// A search in progress. Find-first and find-next go through the directory's name
// table one entry at a time, so a caller that stops early (a list of 399) pays only
// for what it looked at. The table is held, so the answers stay
// those of one moment of the directory.
struct DosFind {
    std::shared_ptr<const DosNameTable> table;
    std::string dir;  // host directory searched
    char pattern[11]; // the name pattern spread to 8 + 3 characters
    size_t next;      // the table entry to look at next
    uint8_t mask;
    int exact;          // -1, or the only attribute byte wanted (dos_find_first_exact)
    DosFindEntry found; // the current answer
};

// Find-first and find-next: 0 when an entry was found (in f->found), nonzero when
// no (more) entries. Entries come in the byte order of their DOS names. pattern: "C:\WORK\*.ZIP",
// "*.zip" (current directory) ...
int dos_find_first(const char *pattern, uint8_t attr_mask, DosFind *f);
int dos_find_next(DosFind *f);
// The same search keeping only entries whose attribute byte is exactly attr (0x10:
// plain directories, as the sub-directory list wants them); regular files and
// directories known from the directory listing are ruled out without a stat.
int dos_find_first_exact(const char *pattern, uint8_t attr, DosFind *f);

// True when the DOS directory ("C:\WORK\", "C:\WORK") can be listed; false when it
// cannot be read (or does not exist).
bool dos_dir_readable(const char *dos_dir);

// DOS wildcard match of an 8.3 name against an 8.3 pattern, letters without case.
bool dos_wildcard_match(const char *pattern, const char *name);

// ---- files -----------------------------------------------------------------

bool dos_file_exists(const char *name); // relative to the current directory, or a DOS path
int dos_delete(const char *name);       // 0 on success

struct DosTextFile; // opaque

// Text mode: LF written goes out as CR LF; reading turns CR LF into LF, 0x1A ends a read.
// Never opened through a symbolic link. nullptr on failure.
DosTextFile *dos_text_create(const char *name); // create or truncate, ordinary attribute
DosTextFile *dos_text_open(const char *name);   // for reading
// 0 on success, -1 when not all was written (errno kept).
int dos_text_write(DosTextFile *f, const char *data, size_t length);
// fgets-like: up to size - 1 bytes of one line with its LF. NULL at end of file or
// on 0x1A; dos_text_skip then steps over one byte.
char *dos_text_gets(char *buf, int size, DosTextFile *f);
void dos_text_skip(DosTextFile *f);
bool dos_text_eof(DosTextFile *f);
int dos_text_close(DosTextFile *f); // 0 when everything reached the disk

// What a name leads to on the host: device and inode (symbolic links followed).
struct DosFileId {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const DosFileId &) const = default;
};
// The identity of the entry a DOS path (file or directory, relative or absolute) leads to
// now; false when it leads nowhere.
bool dos_file_id(const char *name, DosFileId *id);

// Creates name as a new, empty regular file of mode 0600 for writing: never an existing
// file and never through a symbolic link (O_CREAT | O_EXCL | O_NOFOLLOW). nullptr with
// errno EEXIST when the name is taken (by any entry, in any case), or another errno. On
// success *id is the new file's identity and *host its host path.
DosTextFile *dos_text_create_new(const char *name, DosFileId *id, std::string *host);
// Opens the existing regular file name for writing, truncated, only when it is still the
// file id (no link followed, nothing created). nullptr otherwise; errno ESTALE when another
// file has taken the name.
DosTextFile *dos_text_rewrite(const char *name, const DosFileId &id);

// ---- programs --------------------------------------------------------------

// Load and execute: program is a DOS path, run as it is (no search path). args are the
// arguments after the program name; they become one command tail (each preceded by a
// blank, at most 126 characters) which the child receives split at blanks and tabs,
// double quotes grouping. Waits for the child, ignoring SIGINT and SIGQUIT meanwhile.
// Returns the child's exit code (128 + the signal when a signal ended it), or -1 (errno
// set, message in dos_last_error()) when nothing ran: a tail over 126 characters, a
// program that is not found or cannot be executed.
int dos_exec(const char *program, const char *const *args, int arg_count);

// The command interpreter's one job: "PROGRAM ARGS > FILE", parsed here, never by a shell.
// Words split at blanks and tabs, every other character literal; at most one '>', followed
// by one file name in the current directory, which is created or truncated without
// following a symbolic link (a link, a directory or a fifo there: nothing runs). The tail
// after PROGRAM is at most 126 characters. With a redirection the program's standard error
// goes into the file too (never onto the full-screen display). Result as dos_exec.
int dos_run_command(const char *command_line);

const char *dos_last_error();

// The DOS command-tail split, on its own (the archivers' argument parsing uses it too).
std::vector<std::string> split_command_tail(const char *tail);

// Tests record program starts instead of running them.
struct ExecRecord {
    std::string program;           // the DOS path as given
    std::vector<std::string> argv; // what the child would receive after its own name
    std::string redirect;          // dos_run_command's output file, or empty
};
using ExecRecorder = int (*)(const ExecRecord &record);
void dos_set_exec_recorder(ExecRecorder recorder); // nullptr: really run
