// A file to be archived, opened for reading: only regular files are taken, and the
// status seen at the open tells afterwards whether the file changed while it was read.
// Shared by the in-memory compressor (zip_compress) and the piece stream (zip_stream).
#pragma once

#include <sys/stat.h>

#include "base/unique_fd.h"

// Opens path read-only (close-on-exec) and fills *st. No descriptor, with *err set, when
// it cannot be opened or looked at (open's or fstat's errno) or is not a regular file
// (EINVAL); nothing stays open then.
UniqueFd input_open(const char *path, struct stat *st, int *err);

// true when fd, opened with status opened, now differs in size, modification or change
// time, or can no longer be looked at.
bool input_changed(int fd, const struct stat &opened);
