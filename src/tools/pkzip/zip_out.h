// The new archive while it is written: appended to in order through a buffer, a few
// bytes patched behind (a local header once its member's sizes are known), whole runs
// copied in from the old archive, and made the archive only when complete.
//
// It lives in a temporary file beside the archive (atomic_file.h): on commit synced,
// given its mode, renamed over the old archive and the directory synced. Until that
// rename the old archive is untouched; an error, a signal or an exception that ends the
// program removes the temporary file. Written bytes are handed to the disk as they
// pass (without waiting), so the sync before the rename finds little left to do.
#pragma once

#include "tools/common/atomic_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveOut {
    AtomicFile file;
    bool started = false;
    uint64_t size = 0;                 // bytes written so far, buffered ones included
    std::vector<unsigned char> buffer; // bytes not yet written, from buffer_at
    uint64_t buffer_at = 0;
    uint64_t unsynced = 0; // bytes written since the disk was last asked to write
    uint64_t synced_at = 0;
    int error = 0; // the first errno of a failed write: everything after is refused
};

// Creates the temporary file for the archive at path. false with errno set.
bool out_begin(ArchiveOut *out, const std::string &path);

// Appends bytes. false (out->error set) on a write error, then and ever after.
bool out_write(ArchiveOut *out, const void *data, size_t length);

// Rewrites length bytes at offset, all of them written before. false on a write error.
bool out_patch(ArchiveOut *out, uint64_t offset, const void *data, size_t length);

// Takes back everything written from offset on (a member that could not be finished):
// the next bytes go there.
void out_rewind(ArchiveOut *out, uint64_t offset);

// Appends length bytes of the file fd from offset, in the kernel where it can
// (copy_file_range), else by reading and writing. false on an error (out->error set;
// EIO when fd ends first).
bool out_copy(ArchiveOut *out, int fd, uint64_t offset, uint64_t length);

// Writes what is buffered, cuts the file to its size and commits it with mode
// (atomic_commit). false with
// out->error set; the temporary file is then gone.
bool out_commit(ArchiveOut *out, mode_t mode);

// Removes the temporary file, if there is one.
void out_abandon(ArchiveOut *out);
