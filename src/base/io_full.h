// Whole transfers over a descriptor: the one place where a short write or read is
// continued and an interrupted one (EINTR) retried.
//
// Both sides use these for every loop that must move a known number of bytes: the DOS
// layer's text files, the terminal's output, the archivers' files. A transfer that moves
// no byte although bytes remain is a failure, never a loop: write returning 0 gives EIO,
// the end of the file before the last byte read gives ENODATA. Non-blocking descriptors
// are the caller's business: EAGAIN is returned as a failure like any other error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Writes length bytes of data at fd's position. True when all were written; false with
// errno set (EIO when write wrote nothing), some bytes perhaps written already.
bool write_full(int fd, const void *data, size_t length);

// Reads length bytes from fd at offset (the file position is left alone). True when all
// were read; false with errno set (ENODATA when the file ended first), buf's contents
// then unspecified.
bool pread_full(int fd, void *buf, size_t length, uint64_t offset);

// One read of at most length bytes at fd's position, retried while interrupted: what
// read() returns otherwise (0 at the end of the file, -1 with errno).
ssize_t read_retry(int fd, void *buf, size_t length);
