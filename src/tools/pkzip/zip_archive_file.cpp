// The archive file as a libzip source: read the old archive, write the new one through
// atomic_file (temporary file, fsync, rename, directory fsync). See zip_archive_file.h.
#include "tools/pkzip/zip_archive_file.h"
#include "tools/common/atomic_file.h"
#include "tools/common/signals_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

void archive_file_install_signal_handlers()
{
    install_cleanup_signals();
}

struct ArchiveFile {
    std::string path; // the archive
    UniqueFd read_fd; // the old archive, if there is one
    bool exists;
    struct stat old_stat;
    uint64_t read_offset;
    AtomicFile out;        // the new archive while writing
    uint64_t write_offset; // where the next write goes (buffered bytes included)
    uint64_t write_size;
    // libzip writes in small pieces; they are gathered here and written in big ones.
    std::vector<char> buffer;
    uint64_t buffer_start; // file offset of buffer[0]
    zip_error_t error;
};

static constexpr size_t WRITE_BUFFER = 1 << 20;

static zip_int64_t fail(ArchiveFile *af, int zip_code, int err)
{
    zip_error_set(&af->error, zip_code, err);
    return -1;
}

static void forget_temp(ArchiveFile *af)
{
    atomic_abandon(&af->out);
}

// Writes out the gathered bytes; -1 (error set) on failure. The kernel is asked to
// start writing them to the disk at once (without waiting), so that the fsync before
// the rename finds little left to do instead of the whole archive.
static zip_int64_t flush_buffer(ArchiveFile *af)
{
    const char *p = af->buffer.data();
    size_t left = af->buffer.size();
    uint64_t at = af->buffer_start;
    const uint64_t start = at, length = left;
    while (left > 0) {
        ssize_t n = pwrite(af->out.fd.get(), p, left, off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            zip_error_set(&af->error, ZIP_ER_WRITE, errno);
            return -1;
        }
        p += n;
        left -= size_t(n);
        at += uint64_t(n);
    }
    if (length >= WRITE_BUFFER / 2)
        sync_file_range(af->out.fd.get(), off_t(start), off_t(length), SYNC_FILE_RANGE_WRITE);
    af->buffer.clear();
    return 0;
}

static zip_int64_t begin_write(ArchiveFile *af)
{
    if (!atomic_begin(&af->out, af->path))
        return fail(af, ZIP_ER_TMPOPEN, errno);
    af->write_offset = 0;
    af->write_size = 0;
    af->buffer.clear();
    af->buffer.reserve(WRITE_BUFFER);
    af->buffer_start = 0;
    return 0;
}

static zip_int64_t commit_write(ArchiveFile *af)
{
    // The new archive gets the old one's permissions, or the usual ones for a new file.
    mode_t mode = af->exists ? af->old_stat.st_mode & 07777 : atomic_new_file_mode(false);
    if (flush_buffer(af) < 0) {
        forget_temp(af);
        return -1;
    }
    if (!atomic_commit(&af->out, mode))
        return fail(af, ZIP_ER_WRITE, errno);
    return 0;
}

static zip_int64_t write_data(ArchiveFile *af, const void *data, zip_uint64_t length)
{
    const char *bytes = static_cast<const char *>(data);
    uint64_t end = af->buffer_start + af->buffer.size();
    // Inside or right after the gathered bytes (libzip rewrites each local header once
    // the member's data is written): change the buffer in place. Otherwise write out
    // what is gathered and start again here.
    bool fits = af->write_offset >= af->buffer_start && af->write_offset <= end &&
                af->write_offset + length - af->buffer_start <= WRITE_BUFFER;
    if (!fits) {
        if (flush_buffer(af) < 0)
            return -1;
        af->buffer_start = af->write_offset;
    }
    if (length > WRITE_BUFFER) {
        // Too big to gather (the buffer is empty here): straight to the file.
        af->buffer.assign(bytes, bytes + length);
        if (flush_buffer(af) < 0)
            return -1;
        af->buffer_start = af->write_offset + length;
    } else {
        size_t at = size_t(af->write_offset - af->buffer_start);
        if (at + length > af->buffer.size())
            af->buffer.resize(at + length);
        memcpy(af->buffer.data() + at, bytes, length);
    }
    af->write_offset += length;
    if (af->write_offset > af->write_size)
        af->write_size = af->write_offset;
    return zip_int64_t(length);
}

static zip_int64_t read_data(ArchiveFile *af, void *data, zip_uint64_t length)
{
    for (;;) {
        ssize_t n = pread(af->read_fd.get(), data, length, off_t(af->read_offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(af, ZIP_ER_READ, errno);
        af->read_offset += zip_uint64_t(n);
        return n;
    }
}

static zip_int64_t archive_callback(void *ud, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    ArchiveFile *af = static_cast<ArchiveFile *>(ud);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        af->read_offset = 0;
        return 0;
    case ZIP_SOURCE_READ:
        if (!af->read_fd.valid())
            return 0;
        return read_data(af, data, length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (!af->exists)
            return fail(af, ZIP_ER_READ, ENOENT); // libzip then creates a new archive
        zip_stat_t *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &af->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(af->old_stat.st_size);
        st->mtime = af->old_stat.st_mtime;
        return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&af->error, data, length);
    case ZIP_SOURCE_FREE:
        forget_temp(af);
        zip_error_fini(&af->error);
        delete af; // closes the old archive
        return 0;
    case ZIP_SOURCE_SEEK: {
        zip_int64_t off = zip_source_seek_compute_offset(
            af->read_offset, zip_uint64_t(af->old_stat.st_size), data, length, &af->error);
        if (off < 0)
            return -1;
        af->read_offset = zip_uint64_t(off);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(af->read_offset);
    case ZIP_SOURCE_BEGIN_WRITE:
        return begin_write(af);
    case ZIP_SOURCE_WRITE:
        return write_data(af, data, length);
    case ZIP_SOURCE_SEEK_WRITE: {
        zip_int64_t off = zip_source_seek_compute_offset(af->write_offset, af->write_size, data,
                                                         length, &af->error);
        if (off < 0)
            return -1;
        af->write_offset = zip_uint64_t(off);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return zip_int64_t(af->write_offset);
    case ZIP_SOURCE_COMMIT_WRITE:
        return commit_write(af);
    case ZIP_SOURCE_ROLLBACK_WRITE:
        forget_temp(af);
        return 0;
    case ZIP_SOURCE_REMOVE:
        // An archive left without members is removed, as libzip asks.
        if (unlink(af->path.c_str()) != 0 && errno != ENOENT)
            return fail(af, ZIP_ER_REMOVE, errno);
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        return fail(af, ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_source_t *archive_file_source(const char *path, zip_error_t *error)
{
    auto af = std::make_unique<ArchiveFile>();
    af->path = path;
    af->exists = false;
    zip_error_init(&af->error);
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.valid()) {
        bool stated = fstat(fd.get(), &af->old_stat) == 0;
        if (!stated || !S_ISREG(af->old_stat.st_mode)) {
            zip_error_set(error, ZIP_ER_OPEN, stated ? EISDIR : errno);
            return nullptr;
        }
        af->read_fd = std::move(fd);
        af->exists = true;
    } else if (errno != ENOENT) {
        zip_error_set(error, ZIP_ER_OPEN, errno);
        return nullptr;
    }
    zip_source_t *src = zip_source_function_create(archive_callback, af.get(), error);
    if (src)
        af.release(); // the source's ZIP_SOURCE_FREE deletes it
    return src;
}
