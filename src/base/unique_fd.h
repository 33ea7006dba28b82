// An owned file descriptor: closed when its owner goes, moved but never copied.
//
// The one guard for descriptors on both sides of the layering: the platform layer uses it,
// and the archivers (which link kelva_dos) see it under the same name. A close made by the
// guard itself (destructor, reset, assignment) ignores close()'s result and leaves errno
// as it was, so a caller that set errno for its own failure keeps it. Where the result of
// a close matters (a file that was written: a failed close is a lost write), the owner
// calls close_checked() and reports what it returns.
#pragma once

#include <unistd.h>

#include <cerrno>

class UniqueFd
{
public:
    UniqueFd() = default;
    // Takes fd (-1 or any negative: nothing held).
    explicit UniqueFd(int fd) : fd_(fd < 0 ? -1 : fd) {}
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    // The moved-from guard holds nothing afterwards.
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    // Closes what this guard held (as reset does), then takes other's descriptor.
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    // The descriptor held, or -1.
    int get() const { return fd_; }
    // true while a descriptor is held.
    bool valid() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it: the caller owns it now. Returns it, or -1
    // when nothing was held; the guard holds nothing afterwards.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes the descriptor held, if any (result ignored, errno unchanged), and takes fd
    // (a negative fd: nothing held). Taking the descriptor already held keeps it open.
    void reset(int fd = -1)
    {
        if (fd_ >= 0 && fd_ != fd) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd < 0 ? -1 : fd;
    }

    // Closes the descriptor now and says how it went: 0, or -1 with errno set by close()
    // (the descriptor is gone either way: it is never closed twice). With nothing held,
    // -1 and errno EBADF. The guard holds nothing afterwards.
    int close_checked()
    {
        if (fd_ < 0) {
            errno = EBADF;
            return -1;
        }
        return ::close(release());
    }

private:
    int fd_ = -1;
};
