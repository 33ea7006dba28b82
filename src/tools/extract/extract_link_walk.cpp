// The one walk that decides where a symbolic link leads, for extraction over the disk and
// for -t over the tree it lays out of the archive: both worlds answer the same questions
// (what is this entry, step down, step up), so the rule is written once.
//
// A text check alone is not enough: with "d" -> ".", the text "d/.." stays where it is
// while the kernel climbs one real level. So the target is followed component by
// component from the link's own directory, as the kernel follows it.
#include "tools/extract/extract_pieces_private.h"

#include "tools/common/path_split.h"

#include <cstdint>
#include <deque>

LinkResolution extract_walk_link(LinkWorld *world, const std::vector<std::string> &dirs,
                                 const std::string &target, std::vector<std::string> *through,
                                 std::string *why)
{
    through->clear();
    if (target.empty() || target[0] == '/') {
        *why = "is absolute or empty";
        return LinkResolution::outside;
    }
    switch (world->start(dirs, why)) {
    case LinkStart::here:
        break;
    case LinkStart::nowhere:
        return LinkResolution::inside;
    case LinkStart::unsure:
        return LinkResolution::unsure;
    }
    std::vector<std::string> stack = dirs; // the path stood in, from the start directory
    std::deque<std::string> queue = path_components(target);
    // From this depth on the components are not in the world: judged by their text.
    size_t missing_from = SIZE_MAX;
    unsigned followed = 0;
    std::string next;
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
                    missing_from = SIZE_MAX; // back in the world, where the walk stands
                continue;
            }
            if (!world->up(why))
                return LinkResolution::unsure;
            continue;
        }
        if (missing_from != SIZE_MAX) {
            stack.push_back(std::move(part));
            continue;
        }
        switch (world->look(part, &next, why)) {
        case LinkEntry::missing:
        case LinkEntry::file: // nothing is below a file now: what follows is judged by its text
            missing_from = stack.size();
            stack.push_back(std::move(part));
            continue;
        case LinkEntry::unsure:
            return LinkResolution::unsure;
        case LinkEntry::unreadable:
            *why = "cannot be checked: the link " + path_joined(stack, part) + " cannot be read";
            return LinkResolution::unsure;
        case LinkEntry::link: {
            if (++followed > MAX_LINKS_FOLLOWED)
                return LinkResolution::inside; // a loop: the kernel resolves it to nothing
            through->push_back(path_joined(stack, part));
            if (next.empty() || next[0] == '/') {
                *why = "leads through the link " + through->back() + " to " + next;
                return LinkResolution::outside;
            }
            std::deque<std::string> more = path_components(next);
            queue.insert(queue.begin(), more.begin(), more.end());
            continue;
        }
        case LinkEntry::dir:
            if (!world->down(part, why))
                return LinkResolution::unsure;
            stack.push_back(std::move(part));
            continue;
        }
    }
    if (!world->agrees_inside(dirs, target)) {
        *why = "leads outside the directory";
        return LinkResolution::outside;
    }
    return LinkResolution::inside;
}
