// Writing a new file atomically, shared by pkzip (the archive) and zip2exe (the
// self-extractor): the data goes into a temporary file ".NAME.XXXXXX" in the target's
// directory (same file system, so the rename is atomic; hidden, and never under the
// target's name), which is synced, given its mode, renamed over the target and
// followed by a sync of the directory. Until that rename the old file is untouched.
// On an error, a signal (SIGINT, SIGTERM, SIGHUP and the others of signals_cleanup.h) or an
// exception that ends the program (signals_cleanup.h) the temporary file is removed, so nothing is
// left behind.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/unique_fd.h"

// One file being written. Dropped without atomic_commit (an early return on an error), it
// abandons the temporary file as atomic_abandon does, leaving errno as it was.
struct AtomicFile {
    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();

    std::string path; // the target
    std::string dir;  // its directory
    std::string temp; // the temporary file while one is open
    UniqueFd fd;      // open for writing while temp is set
    int slot = -1;    // its place in the clean-up table
};

// Creates the temporary file for path (mode 0600, close-on-exec) and records it for
// removal; installs the clean-up handlers on first use. false with errno set
// (ENAMETOOLONG for a path too long to record, EMFILE when four are already open).
bool atomic_begin(AtomicFile *file, const std::string &path);

// Sets mode, syncs and closes the file, renames it over path and syncs the directory.
// false with errno set: before the rename the temporary file is removed and path is as
// it was; only a failed directory sync comes after it (the new file is in place).
bool atomic_commit(AtomicFile *file, mode_t mode);

// Closes and removes the temporary file, if there is one.
void atomic_abandon(AtomicFile *file);

// The permissions of a new file: 0666 (or 0777 for a program) less the umask.
mode_t atomic_new_file_mode(bool executable);
