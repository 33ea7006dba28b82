// Internal to the DOS layer: the installed drive table, the current drive and the
// current directory of every drive, path resolution, and the last error's text.
// Screens and archivers use dos.h and dos_names.h instead.
#pragma once

#include <string>

#include "platform/dos.h"

constexpr int DOS_PATH_MAX = 128; // a DOS path is at most 127 characters

struct DosState {
    bool ready;
    DriveTable table;
    std::string root[DOS_DRIVE_COUNT]; // host directory of each drive, normalised; empty: unmapped
    std::string cwd[DOS_DRIVE_COUNT];  // host path of each drive's current directory
    int current;
    // dos_pin_current_dir: a DOS directory path (upper case) bound to its host directory.
    std::string pinned_dos;
    std::string pinned_host;
    int pinned_drive;
    std::string pinned_form; // the pinned directory's DOS form, a root's included
};

// The state, installed with the machine's own table on first use if nobody called dos_init.
// Main thread only, like the calls of dos.h that use it: the lazy installation takes no lock.
DosState &dos_state();

// Removes ".", "..", and doubled or trailing slashes from an absolute host path.
std::string normalise_host_path(const std::string &path);

// A DOS path ("C:\A\B", "\A", "B\C", "..", "NOTES.TXT") resolved through the name
// tables: its drive and host path. The last component may name a new entry when
// allow_new_last (it is then used as it is spelt). False with errno set and a
// message for dos_last_error() when it does not resolve.
bool resolve_dos_path(const char *dos_path, bool allow_new_last, int *drive, std::string *host);

// The DOS form of a host path on a given drive ("C:\WORK"); false when a component
// has no entry or the result does not fit size (NUL included).
bool dos_form_on_drive(int drive, const std::string &host, std::string *dos, size_t size);

void dos_set_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
