// The new archive's file. See zip_out.h.
#include "tools/pkzip/zip_out.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace
{

// Appends bytes to a temporary file through a memory buffer, with earlier bytes open to patching
// or taking back until the commit. buffer_at is the file offset of the buffer's first byte, so
// after each successful call buffer_at plus the buffer's length equals size. The first failure
// stays in error and makes out_write, out_patch, out_copy and out_commit refuse. out_begin must
// come first, and out_commit or out_abandon ends the work.
constexpr size_t BUFFER_SIZE = 1 << 20;
// Data at least this long goes to the file at once, beside what is buffered.
constexpr size_t DIRECT_SIZE = 256 << 10;
// The disk is asked to write what was written once this much has gathered.
constexpr uint64_t SYNC_STEP = 8 << 20;

bool fail(ArchiveOut *out, int err)
{
    // Keeps the first cause, since later failures may only follow from it.
    if (out->error == 0)
        out->error = err;
    return false;
}

// Writes the iovecs at offset, retrying short writes.
bool write_at(ArchiveOut *out, struct iovec *iov, int count, uint64_t offset)
{
    while (count > 0) {
        ssize_t n = pwritev(out->file.fd.get(), iov, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(out, errno);
        if (n == 0)
            return fail(out, EIO);
        offset += uint64_t(n);
        size_t done = size_t(n);
        // Steps over what a short write finished. With iovecs of 100 and 50 bytes and 120 written,
        // the first is dropped, done falls to 20, and the second goes on 20 bytes in with 30 left.
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            iov++;
            count--;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char *>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

void written(ArchiveOut *out, uint64_t length)
{
    out->unsynced += length;
    if (out->unsynced >= SYNC_STEP) {
        // The result is ignored: this only starts write-back early, and the file's contents don't
        // depend on it.
        sync_file_range(out->file.fd.get(), off_t(out->synced_at), off_t(out->unsynced),
                        SYNC_FILE_RANGE_WRITE);
        out->synced_at += out->unsynced;
        out->unsynced = 0;
    }
}

// Writes the buffer and, after it, extra (may be null).
bool flush(ArchiveOut *out, const void *extra = nullptr, size_t extra_length = 0)
{
    struct iovec iov[2];
    int count = 0;
    if (!out->buffer.empty())
        iov[count++] = {out->buffer.data(), out->buffer.size()};
    if (extra_length > 0)
        iov[count++] = {const_cast<void *>(extra), extra_length};
    uint64_t length = out->buffer.size() + extra_length;
    if (count > 0 && !write_at(out, iov, count, out->buffer_at))
        return false;
    // clear keeps the capacity, so the reserve in out_begin serves the whole archive.
    out->buffer.clear();
    out->buffer_at += length;
    written(out, length);
    return true;
}

} // namespace

bool out_begin(ArchiveOut *out, const std::string &path)
{
    if (!atomic_begin(&out->file, path))
        return false;
    out->started = true;
    out->size = 0;
    out->buffer.clear();
    out->buffer.reserve(BUFFER_SIZE);
    out->buffer_at = 0;
    out->unsynced = out->synced_at = 0;
    out->error = 0;
    return true;
}

bool out_write(ArchiveOut *out, const void *data, size_t length)
{
    if (out->error)
        return false;
    if (length >= DIRECT_SIZE) {
        if (!flush(out, data, length))
            return false;
    } else {
        // Keeps the buffer within BUFFER_SIZE: 1,000,000 bytes held and 100,000 more would pass
        // 1,048,576, so the held ones go out first. What comes here is shorter than DIRECT_SIZE
        // and fits an empty buffer.
        if (out->buffer.size() + length > BUFFER_SIZE && !flush(out))
            return false;
        const unsigned char *p = static_cast<const unsigned char *>(data);
        out->buffer.insert(out->buffer.end(), p, p + length);
    }
    out->size += length;
    return true;
}

bool out_patch(ArchiveOut *out, uint64_t offset, const void *data, size_t length)
{
    if (out->error)
        return false;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // The part before the buffer is in the file, the rest in the buffer.
    if (offset < out->buffer_at) {
        // With buffer_at 1000, a patch of 30 bytes at 990 puts 10 into the file and 20 at the
        // buffer's start.
        size_t head = size_t(std::min<uint64_t>(length, out->buffer_at - offset));
        struct iovec iov = {const_cast<unsigned char *>(p), head};
        if (!write_at(out, &iov, 1, offset))
            return false;
        p += head;
        offset += head;
        length -= head;
    }
    if (length > 0)
        memcpy(out->buffer.data() + (offset - out->buffer_at), p, length);
    return true;
}

void out_rewind(ArchiveOut *out, uint64_t offset)
{
    if (offset >= out->buffer_at) {
        out->buffer.resize(size_t(offset - out->buffer_at));
    } else {
        // Bytes past offset stay in the file until later writes cover them or out_commit cuts it
        // to size.
        out->buffer.clear();
        out->buffer_at = offset;
    }
    out->size = offset;
}

bool out_copy(ArchiveOut *out, int fd, uint64_t offset, uint64_t length)
{
    // The copy goes straight into the file at buffer_at, so the buffered bytes before it must be
    // there first.
    if (out->error || !flush(out))
        return false;
    bool kernel = true;
    std::unique_ptr<unsigned char[]> chunk;
    while (length > 0) {
        size_t step = size_t(std::min<uint64_t>(length, 1u << 30));
        ssize_t n = -1;
        if (kernel) {
            loff_t in_at = loff_t(offset), out_at = loff_t(out->buffer_at);
            n = copy_file_range(fd, &in_at, out->file.fd.get(), &out_at, step, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // The refused call copied nothing, and offset and length stand at what is done so far,
            // so the other branch goes on from there.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM)) {
                kernel = false; // not between these files: read and write
                continue;
            }
            if (n < 0)
                return fail(out, errno);
            if (n == 0)
                return fail(out, EIO);
            written(out, uint64_t(n));
        } else {
            if (!chunk)
                chunk.reset(new unsigned char[BUFFER_SIZE]);
            n = pread(fd, chunk.get(), std::min<size_t>(step, BUFFER_SIZE), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(out, errno);
            if (n == 0)
                return fail(out, EIO);
            struct iovec iov = {chunk.get(), size_t(n)};
            if (!write_at(out, &iov, 1, out->buffer_at))
                return false;
            written(out, uint64_t(n));
        }
        offset += uint64_t(n);
        length -= uint64_t(n);
        out->buffer_at += uint64_t(n);
        out->size += uint64_t(n);
    }
    return true;
}

bool out_commit(ArchiveOut *out, mode_t mode)
{
    if (out->error || !flush(out) || ftruncate(out->file.fd.get(), off_t(out->size)) != 0) {
        // Records a failed ftruncate; an earlier write error already stands and is kept. errno
        // must be read before out_abandon, which can change it.
        fail(out, errno);
        out_abandon(out);
        return false;
    }
    if (!atomic_commit(&out->file, mode)) {
        fail(out, errno);
        // With started cleared, a later out_abandon leaves the file alone.
        out->started = false;
        return false;
    }
    out->started = false;
    return true;
}

void out_abandon(ArchiveOut *out)
{
    if (out->started)
        atomic_abandon(&out->file);
    out->started = false;
}
