// Whole transfers over a descriptor (io_full.h).
#include "base/io_full.h"

#include <unistd.h>

#include <cerrno>

// Each pass asks only for what is left: if 4 of 10 bytes are taken, the next write starts at byte
// 4 with length 6. Length 0 succeeds without touching fd.
bool write_full(int fd, const void *data, size_t length)
{
    const unsigned char *at = static_cast<const unsigned char *>(data);
    while (length > 0) {
        ssize_t n = write(fd, at, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 does not set errno, so the caller would otherwise see a stale value.
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += n;
        length -= size_t(n);
    }
    return true;
}

bool pread_full(int fd, void *buf, size_t length, uint64_t offset)
{
    unsigned char *at = static_cast<unsigned char *>(buf);
    while (length > 0) {
        ssize_t n = pread(fd, at, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENODATA;
            return false;
        }
        at += n;
        length -= size_t(n);
        // pread leaves the file position alone, so without this the next pass would read the same
        // bytes again.
        offset += uint64_t(n);
    }
    return true;
}

ssize_t read_retry(int fd, void *buf, size_t length)
{
    ssize_t n;
    // Only an interrupted call repeats; a short count ends the loop.
    do
        n = read(fd, buf, length);
    while (n < 0 && errno == EINTR);
    return n;
}
