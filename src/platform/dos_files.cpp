// Files by DOS name: existence, delete, and text-mode files (LF written as CR LF,
// CR LF read as LF, byte 0x1A ending a read).
//
// Text files are the list file and the listing file: both are opened with
// O_NOFOLLOW, so a symbolic link in their place is an error rather than a way to
// write somewhere else, and only regular files are accepted (a fifo of that name
// would otherwise block the program). A handle that failed once writes nothing more.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/host_path.h"
#include "base/io_full.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/dos_state_private.h"
#include "base/unique_fd.h"

bool dos_file_exists(const char *name)
{
    int drive;
    std::string host;
    struct stat st;
    return resolve_dos_path(name, false, &drive, &host) && lstat(host.c_str(), &st) == 0;
}

int dos_delete(const char *name)
{
    int drive;
    std::string host;
    if (!resolve_dos_path(name, false, &drive, &host))
        return -1;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode)) { // DOS deletes files only
        errno = EISDIR;
        dos_set_error("%s is a directory", name);
        return -1;
    }
    int rc = unlink(host.c_str()); // a link goes, not what it leads to
    dos_names_forget(parent_of(host).c_str());
    if (rc != 0)
        dos_set_error("cannot delete %s: %s", name, strerror(errno));
    return rc;
}

// ---- text files ----------------------------------------------------------------------

constexpr size_t TEXT_BUFFER = 8192;

struct DosTextFile {
    int fd;
    bool writing;
    bool failed;
    size_t pos; // reading: next byte in buf; writing: bytes waiting in buf
    size_t len; // reading: bytes in buf
    bool end;   // reading: the file has no more bytes
    unsigned char buf[TEXT_BUFFER];
};

// A handle for fd, which it takes over; nullptr with errno ENOMEM (fd closed) when memory
// runs out.
static DosTextFile *text_handle(UniqueFd fd, bool writing)
{
    DosTextFile *f = (DosTextFile *)malloc(sizeof(DosTextFile));
    if (!f) {
        errno = ENOMEM;
        return nullptr;
    }
    f->fd = fd.release();
    f->writing = writing;
    f->failed = false;
    f->pos = 0;
    f->len = 0;
    f->end = false;
    return f;
}

// Opens host without following a final symbolic link; regular files only.
static DosTextFile *open_text(const char *name, bool writing)
{
    int drive;
    std::string host;
    if (!resolve_dos_path(name, writing, &drive, &host))
        return nullptr;
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= writing ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
    UniqueFd fd(open(host.c_str(), flags, 0666));
    if (!fd.valid()) {
        dos_set_error("cannot open %s: %s", name, strerror(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        dos_set_error("%s is not a regular file", name);
        errno = EINVAL;
        return nullptr;
    }
    if (writing)
        dos_names_forget(parent_of(host).c_str());
    return text_handle(std::move(fd), writing);
}

DosTextFile *dos_text_create(const char *name)
{
    return open_text(name, true);
}

bool dos_file_id(const char *name, DosFileId *id)
{
    int drive;
    std::string host;
    struct stat st;
    if (!resolve_dos_path(name, false, &drive, &host) || stat(host.c_str(), &st) != 0)
        return false;
    id->dev = (uint64_t)st.st_dev;
    id->ino = (uint64_t)st.st_ino;
    return true;
}

DosTextFile *dos_text_create_new(const char *name, DosFileId *id, std::string *host)
{
    int drive;
    std::string path;
    // An existing entry of that DOS name, in any case, is what the new name would meet.
    if (!resolve_dos_path(name, true, &drive, &path))
        return nullptr;
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        dos_set_error("cannot create %s: %s", name, strerror(errno));
        return nullptr;
    }
    dos_names_forget(parent_of(path).c_str());
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        int e = errno;
        fd.reset();
        unlink(path.c_str());
        errno = e;
        return nullptr;
    }
    id->dev = (uint64_t)st.st_dev;
    id->ino = (uint64_t)st.st_ino;
    if (host)
        *host = path;
    return text_handle(std::move(fd), true);
}

DosTextFile *dos_text_rewrite(const char *name, const DosFileId &id)
{
    int drive;
    std::string host;
    if (!resolve_dos_path(name, false, &drive, &host))
        return nullptr;
    UniqueFd fd(open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        dos_set_error("cannot open %s: %s", name, strerror(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_dev != id.dev ||
        (uint64_t)st.st_ino != id.ino) {
        dos_set_error("%s is not the file Kelva created", name);
        errno = ESTALE;
        return nullptr;
    }
    if (ftruncate(fd.get(), 0) != 0 ||
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return nullptr; // errno from the call that failed
    return text_handle(std::move(fd), true);
}

DosTextFile *dos_text_open(const char *name)
{
    return open_text(name, false);
}

static bool flush_out(DosTextFile *f)
{
    if (!write_full(f->fd, f->buf, f->pos)) {
        f->failed = true;
        return false;
    }
    f->pos = 0;
    return true;
}

int dos_text_write(DosTextFile *f, const char *data, size_t length)
{
    if (!f || !f->writing || f->failed) {
        errno = EBADF;
        return -1;
    }
    for (size_t i = 0; i < length; i++) {
        if (f->pos + 2 > TEXT_BUFFER && !flush_out(f))
            return -1;
        if (data[i] == '\n')
            f->buf[f->pos++] = '\r';
        f->buf[f->pos++] = (unsigned char)data[i];
    }
    return 0;
}

// The next byte without taking it, or -1 at the end (or after a read error).
static int peek(DosTextFile *f)
{
    if (f->pos < f->len)
        return f->buf[f->pos];
    if (f->end || f->failed)
        return -1;
    ssize_t n = read_retry(f->fd, f->buf, TEXT_BUFFER);
    if (n < 0)
        f->failed = true;
    if (n <= 0) {
        f->end = true;
        return -1;
    }
    f->pos = 0;
    f->len = (size_t)n;
    return f->buf[0];
}

char *dos_text_gets(char *buf, int size, DosTextFile *f)
{
    if (!f || f->writing || size < 2)
        return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = peek(f);
        if (c < 0 || c == 0x1A) // 0x1A ends the read and stays for dos_text_skip
            break;
        f->pos++;
        if (c == '\r' && peek(f) == '\n') {
            f->pos++;
            c = '\n';
        }
        buf[n++] = (char)c;
        if (c == '\n')
            break;
    }
    if (n == 0)
        return nullptr;
    buf[n] = 0;
    return buf;
}

void dos_text_skip(DosTextFile *f)
{
    if (f && !f->writing && peek(f) >= 0)
        f->pos++;
}

bool dos_text_eof(DosTextFile *f)
{
    return !f || f->writing || peek(f) < 0;
}

int dos_text_close(DosTextFile *f)
{
    if (!f)
        return -1;
    bool ok = !f->failed;
    if (f->writing && ok)
        ok = flush_out(f);
    if (close(f->fd) != 0)
        ok = false;
    free(f);
    return ok ? 0 : -1;
}
