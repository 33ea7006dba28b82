// Opening a file to be archived and seeing whether it changed. See zip_input.h.
#include "tools/pkzip/zip_input.h"

#include <fcntl.h>

#include <cerrno>

// Takes a file's status from its open descriptor and later compares it with a second fstat of that
// descriptor.
UniqueFd input_open(const char *path, struct stat *st, int *err)
{
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        *err = errno;
        return fd;
    }
    bool stated = fstat(fd.get(), st) == 0;
    // The mode is read only after a successful fstat. A directory, say, opens and stats without an
    // errno, so EINVAL is given for it.
    if (!stated || !S_ISREG(st->st_mode)) {
        *err = stated ? EINVAL : errno;
        return UniqueFd();
    }
    return fd;
}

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
