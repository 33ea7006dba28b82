// Writing a new file atomically: temporary file, fsync, rename, directory fsync, and
// removal on error, signal or a fatal exception. See atomic_file.h.
#include "tools/common/atomic_file.h"

#include "tools/common/signals_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

// The temporary files being written, for the clean-up (async-signal-safe: fixed
// buffers, a name written before its flag is set, the flag cleared before the name goes).
constexpr int SLOTS = 4;
struct Pending {
    char name[PATH_MAX];
    volatile sig_atomic_t set;
};
Pending pending[SLOTS];

void remove_pending()
{
    for (Pending &p : pending) {
        if (p.set)
            unlink(p.name);
    }
}

// Blocks the fatal signals while a slot and the file on disk disagree.
struct SignalsBlocked {
    sigset_t old;
    SignalsBlocked()
    {
        sigset_t block;
        sigemptyset(&block);
        cleanup_signals_add(&block);
        pthread_sigmask(SIG_BLOCK, &block, &old);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

void release(AtomicFile *file)
{
    if (file->slot >= 0)
        pending[file->slot].set = 0;
    file->slot = -1;
    file->temp.clear();
}

} // namespace

bool atomic_begin(AtomicFile *file, const std::string &path)
{
    cleanup_register(remove_pending);
    install_cleanup_signals();
    size_t slash = path.rfind('/');
    file->path = path;
    file->dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp =
        (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    if (temp.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    SignalsBlocked blocked;
    int slot = 0;
    while (slot < SLOTS && pending[slot].set)
        slot++;
    if (slot == SLOTS) {
        errno = EMFILE;
        return false;
    }
    UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    memcpy(pending[slot].name, name.data(), name.size());
    pending[slot].set = 1;
    file->slot = slot;
    file->fd = std::move(fd);
    file->temp = name.data();
    return true;
}

bool atomic_commit(AtomicFile *file, mode_t mode)
{
    if (fchmod(file->fd.get(), mode) != 0 || fsync(file->fd.get()) != 0) {
        int err = errno;
        atomic_abandon(file);
        errno = err;
        return false;
    }
    // A failed close may be a lost write: the file is not taken.
    if (file->fd.close_checked() != 0 || rename(file->temp.c_str(), file->path.c_str()) != 0) {
        int err = errno;
        atomic_abandon(file);
        errno = err;
        return false;
    }
    {
        SignalsBlocked blocked;
        release(file);
    }
    // The new name reaches the disk with the directory.
    UniqueFd dir_fd(open(file->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir_fd.valid() && fsync(dir_fd.get()) == 0;
}

AtomicFile::~AtomicFile()
{
    int saved = errno;
    atomic_abandon(this);
    errno = saved;
}

void atomic_abandon(AtomicFile *file)
{
    file->fd.reset();
    if (file->temp.empty())
        return;
    SignalsBlocked blocked;
    unlink(file->temp.c_str());
    release(file);
}

mode_t atomic_new_file_mode(bool executable)
{
    mode_t mask = umask(0);
    umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}
