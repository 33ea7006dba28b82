// Where a symbolic link made by extraction leads, worked out against the real
// directories: the one link walk (extract_link_walk.cpp) over the directories and links
// that are on the disk. Where the kernel offers openat2 with RESOLVE_BENEATH, it is asked
// too and has the last word against a link leading outside.
//
// Links made later in the same run may change where an earlier one leads, so once all
// are made every one is resolved again; one that now leads outside is removed, and the
// links that went through it are resolved again in turn.
#include "tools/common/names_shown.h"
#include "tools/extract/extract_pieces_private.h"

#include "base/unique_fd.h"
#include "tools/common/path_split.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace
{

// The kernel's own answer for "dirs/target" from the start directory: false only when
// it says the path leads out (EXDEV). Kernels without openat2 answer nothing.
bool kernel_keeps_inside(int root_fd, const std::string &path)
{
    static bool missing = false;
    if (missing || path.size() >= PATH_MAX)
        return true;
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    UniqueFd fd(int(syscall(SYS_openat2, root_fd, path.c_str(), &how, sizeof how)));
    if (fd.valid())
        return true;
    if (errno == ENOSYS)
        missing = true;
    return errno != EXDEV;
}

std::string cannot_check()
{
    return std::string("cannot be checked: ") + strerror(errno);
}

// The directories and links on the disk, below the run's start directory.
struct DiskWorld final : LinkWorld {
    ExtractRun *run;
    UniqueFd here; // the real directory stood in

    explicit DiskWorld(ExtractRun *r) : run(r) {}

    LinkStart start(const std::vector<std::string> &dirs, std::string *why) override
    {
        ExtractOutcome kind;
        std::string error;
        int fd = extract_open_dirs(run, dirs, false, &kind, &error);
        if (fd < 0) {
            *why = "cannot be checked: " + error;
            return LinkStart::unsure;
        }
        here.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!here.valid()) {
            *why = cannot_check();
            return LinkStart::unsure;
        }
        return LinkStart::here;
    }

    LinkEntry look(const std::string &part, std::string *target, std::string *why) override
    {
        struct stat st;
        if (fstatat(here.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return LinkEntry::missing;
            *why = cannot_check();
            return LinkEntry::unsure;
        }
        if (S_ISDIR(st.st_mode))
            return LinkEntry::dir;
        if (!S_ISLNK(st.st_mode))
            return LinkEntry::file;
        char buf[PATH_MAX];
        ssize_t n = readlinkat(here.get(), part.c_str(), buf, sizeof buf);
        if (n < 0 || size_t(n) >= sizeof buf)
            return LinkEntry::unreadable;
        target->assign(buf, size_t(n));
        return LinkEntry::link;
    }

    bool step(const char *name, int extra_flags, std::string *why)
    {
        here.reset(openat(here.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags));
        if (!here.valid())
            *why = cannot_check();
        return here.valid();
    }

    bool down(const std::string &part, std::string *why) override
    {
        return step(part.c_str(), O_NOFOLLOW, why);
    }

    bool up(std::string *why) override { return step("..", 0, why); } // as the kernel takes it

    bool agrees_inside(const std::vector<std::string> &dirs, const std::string &target) override
    {
        return kernel_keeps_inside(run->root_fd.get(), path_joined(dirs, target));
    }
};

} // namespace

LinkResolution extract_resolve_link(ExtractRun *run, const std::vector<std::string> &dirs,
                                    const std::string &target, std::vector<std::string> *through,
                                    std::string *why)
{
    DiskWorld disk(run);
    return extract_walk_link(&disk, dirs, target, through, why);
}

void extract_check_links(ExtractRun *run)
{
    std::vector<ExtractRun::MadeLink> &links = run->made_links;
    if (links.empty())
        return;
    std::unordered_map<std::string, size_t> by_path;
    for (size_t i = 0; i < links.size(); i++)
        by_path[path_joined(std::vector<std::string>{links[i].dir}, links[i].leaf)] = i;
    std::vector<std::vector<size_t>> went_through(links.size()); // who passed link i
    std::vector<bool> queued(links.size(), true), removed(links.size(), false);
    std::deque<size_t> work;
    for (size_t i = 0; i < links.size(); i++)
        work.push_back(i);
    std::vector<std::string> through;
    while (!work.empty()) {
        size_t i = work.front();
        work.pop_front();
        queued[i] = false;
        if (removed[i])
            continue;
        const ExtractRun::MadeLink &link = links[i];
        std::vector<std::string> dirs;
        for (std::string &d : path_components(link.dir))
            dirs.push_back(std::move(d));
        std::string why;
        LinkResolution where = extract_resolve_link(run, dirs, link.target, &through, &why);
        for (const std::string &path : through) {
            auto at = by_path.find(path);
            if (at != by_path.end())
                went_through[at->second].push_back(i);
        }
        if (where == LinkResolution::inside)
            continue;
        // Remove the link, if it is still the one this run made.
        std::string shown = shown_name(path_joined(dirs, link.leaf));
        ExtractOutcome kind;
        std::string error;
        int fd = extract_open_dirs(run, dirs, false, &kind, &error);
        char buf[PATH_MAX];
        ssize_t n = fd < 0 ? -1 : readlinkat(fd, link.leaf.c_str(), buf, sizeof buf);
        if (n >= 0 && std::string(buf, size_t(n)) == link.target &&
            unlinkat(fd, link.leaf.c_str(), 0) == 0) {
            extract_report(shown, "refused: symbolic link to " + shown_name(link.target) + " " +
                                      shown_name(why) + " once the other links are made; removed");
            run->files--;
        } else {
            extract_report(shown, "symbolic link to " + shown_name(link.target) + " " +
                                      shown_name(why) + ", and it cannot be removed");
        }
        extract_note(run, ExtractOutcome::refused);
        removed[i] = true;
        for (size_t j : went_through[i])
            if (!removed[j] && !queued[j]) {
                queued[j] = true;
                work.push_back(j);
            }
    }
    links.clear();
}
