// A file to be archived, opened for reading: only regular files are taken, and the
// status seen at the open tells afterwards whether the file changed while it was read.
// Shared by the in-memory compressor (zip_compress) and the piece stream (zip_stream).
//
// The file is opened without following a link in its last part (unless the user named
// that link) and without blocking, and its type is checked on the descriptor: a file
// that became a link, a FIFO, a device or a directory after the walk found it is never
// read through.
#pragma once

#include <sys/stat.h>

#include "base/unique_fd.h"

#include <string>

// Where a file is opened: name relative to the directory open as dir_fd (AT_FDCWD for
// a path as named); follow when name is a link the user named, to be followed.
struct InputPlace {
    int dir_fd;
    const char *name;
    bool follow;
};

// Why a file could not be taken: an errno of the open or fstat, or the type the file
// has now when it is no regular file any more (S_IFLNK, S_IFDIR, S_IFIFO ...).
struct InputFault {
    int err = 0;
    mode_t became = 0;
};

// Opens the file read-only (close-on-exec, not blocking) and fills *st. No descriptor,
// with *fault set, when it cannot be opened or looked at, or is not a regular file;
// nothing stays open then. Stops at the pause point pkzip-file-open first.
UniqueFd input_open(const InputPlace &place, struct stat *st, InputFault *fault);

// The message for a file left out by fault: strerror's text, or what it became
// ("became a symbolic link after it was found, left out").
std::string input_fault_text(const InputFault &fault);

// Reads up to length bytes at data, as read() does; a read that a non-blocking
// descriptor refuses (EAGAIN) is made blocking and tried again.
ssize_t input_read(int fd, void *data, size_t length);

// true when fd, opened with status opened, now differs in size, modification or change
// time, or can no longer be looked at.
bool input_changed(int fd, const struct stat &opened);
