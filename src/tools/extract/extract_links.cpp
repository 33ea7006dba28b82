// Where a symbolic link made by extraction leads, worked out against the real
// directories: the link's target is followed component by component from the link's
// own directory, through the directories and links that are on the disk, exactly as
// the kernel would follow it (".." goes to the real parent, a link's target takes its
// place). A text check alone is not enough: with "d" -> ".", the text "d/.." stays
// where it is while the kernel climbs one real level. Where the kernel offers openat2
// with RESOLVE_BENEATH, it is asked too and has the last word against a link leading
// outside.
//
// Links made later in the same run may change where an earlier one leads, so once all
// are made every one is resolved again; one that now leads outside is removed, and the
// links that went through it are resolved again in turn.
#include "tools/common/names_shown.h"
#include "tools/extract/extract_pieces.h"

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
#include <iterator>
#include <unordered_map>

namespace
{

// As many links as the kernel follows in one path (its MAXSYMLINKS).
constexpr unsigned MAX_LINKS_FOLLOWED = 40;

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

} // namespace

LinkResolution extract_resolve_link(ExtractRun *run, const std::vector<std::string> &dirs,
                                    const std::string &target, std::vector<std::string> *through,
                                    std::string *why)
{
    through->clear();
    if (target.empty() || target[0] == '/') {
        *why = "is absolute or empty";
        return LinkResolution::outside;
    }
    ExtractOutcome kind;
    std::string error;
    int start = extract_open_dirs(run, dirs, false, &kind, &error);
    if (start < 0) {
        *why = "cannot be checked: " + error;
        return LinkResolution::unsure;
    }
    UniqueFd here(fcntl(start, F_DUPFD_CLOEXEC, 0)); // the real directory reached so far
    if (!here.valid()) {
        *why = std::string("cannot be checked: ") + strerror(errno);
        return LinkResolution::unsure;
    }
    std::vector<std::string> stack = dirs; // the path of here from the start directory
    std::deque<std::string> queue = path_components(target);
    // From this depth on the components are not on the disk: judged by their text.
    size_t missing_from = SIZE_MAX;
    unsigned followed = 0;
    while (!queue.empty()) {
        std::string part = std::move(queue.front());
        queue.pop_front();
        if (part == "..") {
            if (stack.empty()) {
                *why = "leads above the directory" +
                       (through->empty() ? std::string() : " through the link " + through->back());
                return LinkResolution::outside;
            }
            stack.pop_back();
            if (missing_from != SIZE_MAX) {
                if (stack.size() <= missing_from)
                    missing_from = SIZE_MAX; // back on the disk, in here
                continue;
            }
            // The real parent, as the kernel takes it.
            here.reset(openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!here.valid()) {
                *why = std::string("cannot be checked: ") + strerror(errno);
                return LinkResolution::unsure;
            }
            continue;
        }
        if (missing_from != SIZE_MAX) {
            stack.push_back(std::move(part));
            continue;
        }
        struct stat st;
        if (fstatat(here.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                *why = std::string("cannot be checked: ") + strerror(errno);
                return LinkResolution::unsure;
            }
            missing_from = stack.size();
            stack.push_back(std::move(part));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++followed > MAX_LINKS_FOLLOWED)
                return LinkResolution::inside; // a loop: the kernel resolves it to nothing
            char buf[PATH_MAX];
            ssize_t n = readlinkat(here.get(), part.c_str(), buf, sizeof buf);
            if (n < 0 || size_t(n) >= sizeof buf) {
                *why =
                    "cannot be checked: the link " + path_joined(stack, part) + " cannot be read";
                return LinkResolution::unsure;
            }
            through->push_back(path_joined(stack, part));
            std::string next(buf, size_t(n));
            if (next.empty() || next[0] == '/') {
                *why = "leads through the link " + through->back() + " to " + next;
                return LinkResolution::outside;
            }
            std::deque<std::string> more = path_components(next);
            queue.insert(queue.begin(), more.begin(), more.end());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // A file: nothing is below it now; what follows is judged by its text.
            missing_from = stack.size();
            stack.push_back(std::move(part));
            continue;
        }
        here.reset(
            openat(here.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!here.valid()) {
            *why = std::string("cannot be checked: ") + strerror(errno);
            return LinkResolution::unsure;
        }
        stack.push_back(std::move(part));
    }
    if (!kernel_keeps_inside(run->root_fd.get(), path_joined(dirs, target))) {
        *why = "leads outside the directory";
        return LinkResolution::outside;
    }
    return LinkResolution::inside;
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
