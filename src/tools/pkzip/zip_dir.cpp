// The walk's open directories and the reading of their entries. See zip_dir.h.
#include "tools/pkzip/zip_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace
{

std::atomic<size_t> live_dirs{0};

} // namespace

WalkDir::WalkDir(UniqueFd opened) : fd(std::move(opened))
{
    live_dirs.fetch_add(1, std::memory_order_relaxed);
}

WalkDir::~WalkDir()
{
    live_dirs.fetch_sub(1, std::memory_order_relaxed);
}

size_t walk_dirs_open()
{
    return live_dirs.load(std::memory_order_relaxed);
}

size_t walk_dirs_max()
{
    static const size_t max = [] {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return size_t(64);
        // The soft limit is raised to the hard one (pkzip waits on no descriptor with
        // select(), the reason for a low soft limit), so a walk of a tree of many small
        // folders does not wait for the writer.
        if (limit.rlim_cur < limit.rlim_max) {
            struct rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max;
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        if (limit.rlim_cur == RLIM_INFINITY)
            return WALK_DIRS_CEILING;
        // A quarter of the limit: the workers, the archives and the streams need theirs.
        return std::clamp<size_t>(size_t(limit.rlim_cur / 4), 4, WALK_DIRS_CEILING);
    }();
    return max;
}

void walk_dirs_prepare()
{
    size_t wanted = std::min<size_t>(walk_dirs_max() + 64, 1024);
    UniqueFd probe(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (probe.valid())
        UniqueFd(fcntl(probe.get(), F_DUPFD_CLOEXEC, int(wanted) - 1)); // closed at once
}

bool dir_read_entries(int fd, DirEntries *out)
{
    out->pool.clear();
    out->list.clear();
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64 *d = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            size_t length = strlen(name);
            out->list.push_back(
                {uint32_t(out->pool.size()), uint32_t(length), d->d_type, ino_t(d->d_ino)});
            out->pool.append(name, length + 1);
        }
    }
    const char *pool = out->pool.c_str();
    std::sort(out->list.begin(), out->list.end(), [pool](const DirEntry &a, const DirEntry &b) {
        return strcmp(pool + a.at, pool + b.at) < 0;
    });
    return true;
}
