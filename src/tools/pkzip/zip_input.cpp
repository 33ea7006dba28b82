// Opening a file to be archived and seeing whether it changed. See zip_input.h.
#include "tools/pkzip/zip_input.h"

#include "tools/common/pause_point.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

UniqueFd input_open(const InputPlace &place, struct stat *st, InputFault *fault)
{
    pause_point("pkzip-file-open");
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the type check below then turns both away.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (place.follow ? 0 : O_NOFOLLOW);
    UniqueFd fd(openat(place.dir_fd, place.name, flags));
    if (!fd.valid()) {
        // With O_NOFOLLOW, ELOOP is the last part being a link.
        if (errno == ELOOP && !place.follow)
            fault->became = S_IFLNK;
        else
            fault->err = errno;
        return fd;
    }
    if (fstat(fd.get(), st) != 0) {
        fault->err = errno;
        return UniqueFd();
    }
    // The type comes from the open descriptor, not the name, so a file swapped in after the open
    // cannot alter the answer. Returning an empty UniqueFd lets fd close on the way out.
    if (!S_ISREG(st->st_mode)) {
        fault->became = st->st_mode & S_IFMT;
        return UniqueFd();
    }
    return fd;
}

std::string input_fault_text(const InputFault &fault)
{
    if (!fault.became)
        return strerror(fault.err);
    const char *what = "a special file";
    switch (fault.became) {
    case S_IFLNK:
        what = "a symbolic link";
        break;
    case S_IFDIR:
        what = "a directory";
        break;
    case S_IFIFO:
        what = "a FIFO";
        break;
    case S_IFSOCK:
        what = "a socket";
        break;
    case S_IFCHR:
    case S_IFBLK:
        what = "a device";
        break;
    }
    return std::string("became ") + what + " after it was found, left out";
}

ssize_t input_read(int fd, void *data, size_t length)
{
    for (;;) {
        ssize_t n = read(fd, data, length);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // Regular files on local file systems never say this; others may.
            int flags = fcntl(fd, F_GETFL);
            // With O_NONBLOCK cleared, the next read waits for data. If the flag was already
            // clear, EAGAIN goes back to the caller instead of the loop spinning.
            if (flags >= 0 && (flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
                continue;
            // The fcntl calls may have overwritten errno.
            errno = EAGAIN;
        }
        return n;
    }
}

// Meant for after the last read, with the stat input_open filled. A failing fstat counts as
// changed, and the change time catches a rewrite of equal length whose modification time was set
// back.
bool input_changed(int fd, const struct stat &opened)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return true;
    return now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec ||
           now.st_ctim.tv_sec != opened.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != opened.st_ctim.tv_nsec;
}
