// The directories of a walk: each one held open while the files found in it wait to be
// read, so that the workers open them relative to its descriptor (a directory renamed or
// replaced by a link after the walk cannot send them elsewhere), and its entries read in
// one pass with the types getdents gives, sorted by the bytes of their names.
#pragma once

#include <sys/types.h>

#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A directory open for a walk. Counted while it lives (walk_dirs_open), so the number of
// descriptors held by waiting files can be kept within bounds.
struct WalkDir {
    explicit WalkDir(UniqueFd opened);
    ~WalkDir();
    WalkDir(const WalkDir &) = delete;
    WalkDir &operator=(const WalkDir &) = delete;
    UniqueFd fd;
};
using WalkDirRef = std::shared_ptr<const WalkDir>;

// How many WalkDirs live now (any thread).
size_t walk_dirs_open();

// How many may live before the walk waits for the files it found to be read: a quarter
// of the process's limit of descriptors (its soft limit raised to the hard one on the
// first call), at most WALK_DIRS_CEILING.
constexpr size_t WALK_DIRS_CEILING = 16384;
size_t walk_dirs_max();

// Readies the process for a walk before any other thread starts: raises the limit of
// descriptors (walk_dirs_max) and grows the table of descriptors for up to 1,024 of
// them now. Grown later, while threads share it, each doubling of the table makes the
// open that grows it wait for an RCU grace period (tens of milliseconds on a busy
// machine, several times the walk's own cost).
void walk_dirs_prepare();

// One entry of a directory: its name in DirEntries::pool, getdents' type (DT_UNKNOWN
// where the file system gives none) and inode.
struct DirEntry {
    uint32_t at;
    uint32_t length;
    unsigned char type;
    ino_t ino;
};

struct DirEntries {
    std::string pool;           // the names, each followed by a NUL
    std::vector<DirEntry> list; // without "." and "..", sorted by the bytes of the names
    const char *name(const DirEntry &e) const { return pool.c_str() + e.at; }
};

// Reads every entry of the directory open as fd (from where its offset stands) into
// *out. false with errno set when it cannot be read.
bool dir_read_entries(int fd, DirEntries *out);
