// What extraction with restored directories (-d) would refuse of an archive, worked out
// from the archive alone, so that a test (-t) says whether the archive will extract.
//
// The members are laid out, in archive order, in a tree of what -d would make in an
// empty directory: directories, files and the links whose targets stay inside. Each one
// meets the rules extraction applies: its name (extract_split_name), its path through
// what earlier members made (no component through a link or a file), a link's target by
// its text (extract_link_target_ok) and then followed through this tree the way
// extract_resolve_link follows it through the disk (a link's target takes its place, ".."
// goes to the real parent, where a component is missing the rest is judged by its text),
// and once every link is made, every link again.
#include "tools/common/names_shown.h"
#include "tools/extract/extract.h"

#include "tools/common/path_split.h"

#include <climits>
#include <deque>
#include <iterator>
#include <unordered_map>

namespace
{

// As many links as the kernel follows in one path (its MAXSYMLINKS).
constexpr unsigned MAX_LINKS_FOLLOWED = 40;
constexpr size_t TARGET_MAX = 4095;

enum class Kind : uint8_t { dir, file, link };

struct Node {
    uint32_t parent;
    Kind kind;
    uint32_t link = 0; // for a link: its place in Tree::links
};

struct Link {
    size_t member;
    uint32_t node;
    std::vector<std::string> dirs; // the directories it stands in
    std::string leaf, target;
};

// What -d would have made so far; node 0 is the start directory.
struct Tree {
    std::vector<Node> nodes{Node{0, Kind::dir}};
    std::unordered_map<std::string, uint32_t> children; // parent number and name -> node
    std::vector<Link> links;

    static std::string key(uint32_t parent, const std::string &name)
    {
        std::string k(reinterpret_cast<const char *>(&parent), sizeof parent);
        return k + name;
    }
    // The entry name in directory parent; -1 when there is none.
    long find(uint32_t parent, const std::string &name) const
    {
        auto at = children.find(key(parent, name));
        return at == children.end() ? -1 : long(at->second);
    }
    uint32_t add(uint32_t parent, const std::string &name, Kind kind)
    {
        nodes.push_back(Node{parent, kind});
        uint32_t made = uint32_t(nodes.size() - 1);
        children[key(parent, name)] = made;
        return made;
    }
    void remove(uint32_t parent, const std::string &name) { children.erase(key(parent, name)); }
};

// Where target leads from a link standing in dirs (all of them directories of the
// tree), as extract_resolve_link finds it on the disk: inside or outside (*why).
// *through gets the paths of the links passed.
bool resolves_inside(const Tree &tree, const std::vector<std::string> &dirs,
                     const std::string &target, std::vector<std::string> *through, std::string *why)
{
    through->clear();
    if (target.empty() || target[0] == '/') {
        *why = "is absolute or empty";
        return false;
    }
    // The path reached, from the start directory: names, and the nodes while they exist.
    std::vector<std::string> stack;
    std::vector<uint32_t> at;
    uint32_t here = 0;
    for (const std::string &d : dirs) {
        long found = tree.find(here, d);
        if (found < 0 || tree.nodes[size_t(found)].kind != Kind::dir)
            return true; // not where the link stands: nothing to follow
        here = uint32_t(found);
        stack.push_back(d);
        at.push_back(here);
    }
    std::deque<std::string> queue = path_components(target);
    size_t missing_from = SIZE_MAX; // from this depth on, judged by the text
    unsigned followed = 0;
    while (!queue.empty()) {
        std::string part = std::move(queue.front());
        queue.pop_front();
        if (part == "..") {
            if (stack.empty()) {
                *why = "leads above the directory" +
                       (through->empty() ? std::string() : " through the link " + through->back());
                return false;
            }
            stack.pop_back();
            if (at.size() > stack.size())
                at.pop_back();
            if (missing_from != SIZE_MAX && stack.size() <= missing_from)
                missing_from = SIZE_MAX;
            continue;
        }
        if (missing_from != SIZE_MAX) {
            stack.push_back(std::move(part));
            continue;
        }
        uint32_t dir = at.empty() ? 0 : at.back();
        long found = tree.find(dir, part);
        if (found < 0 || tree.nodes[size_t(found)].kind == Kind::file) {
            missing_from = stack.size();
            stack.push_back(std::move(part));
            continue;
        }
        const Node &node = tree.nodes[size_t(found)];
        if (node.kind == Kind::link) {
            if (++followed > MAX_LINKS_FOLLOWED)
                return true; // a loop: the kernel resolves it to nothing
            through->push_back(path_joined(stack, part));
            const std::string &next = tree.links[node.link].target;
            std::deque<std::string> more = path_components(next);
            queue.insert(queue.begin(), more.begin(), more.end());
            continue;
        }
        stack.push_back(std::move(part));
        at.push_back(uint32_t(found));
    }
    return true;
}

int append_target(void *context, const unsigned char *data, size_t length)
{
    std::string *text = static_cast<std::string *>(context);
    if (text->size() + length > TARGET_MAX)
        return -1;
    text->append(reinterpret_cast<const char *>(data), length);
    return 0;
}

} // namespace

std::vector<ExtractRefusal>
extract_plan_refusals(const ZipArchive &archive, const std::vector<bool> &chosen, ZipReader *reader)
{
    std::vector<ExtractRefusal> refusals;
    Tree tree;
    for (size_t i = 0; i < archive.members.size(); i++) {
        if (!chosen[i])
            continue;
        const ZipMember &m = archive.members[i];
        ExtractPath p;
        std::string why;
        if (!extract_split_name(std::string(m.name), m.is_dir, true, &p, &why)) {
            refusals.push_back(
                {i, shown_name(std::string(m.name)), "refused: " + why, ExtractOutcome::refused});
            continue;
        }
        std::string shown =
            shown_name(m.is_dir ? path_joined(p.dirs) + "/" : path_joined(p.dirs, p.leaf));
        // The directories on the way: made where missing, never through a link or a file.
        uint32_t dir = 0;
        std::string walked, refused;
        for (const std::string &part : p.dirs) {
            walked += (walked.empty() ? "" : "/") + part;
            long found = tree.find(dir, part);
            if (found < 0) {
                dir = tree.add(dir, part, Kind::dir);
            } else if (tree.nodes[size_t(found)].kind == Kind::link) {
                refused = "refused: the path goes through the symbolic link " + walked;
                break;
            } else if (tree.nodes[size_t(found)].kind == Kind::file) {
                refused = "refused: " + walked + " exists and is not a directory";
                break;
            } else {
                dir = uint32_t(found);
            }
        }
        if (!refused.empty()) {
            refusals.push_back({i, shown, refused, ExtractOutcome::refused});
            continue;
        }
        if (m.is_dir)
            continue;
        long found = tree.find(dir, p.leaf);
        if (found >= 0) {
            // A second member of the name is a question of -o, not of safety; a
            // directory is never replaced.
            if (tree.nodes[size_t(found)].kind == Kind::dir)
                refusals.push_back(
                    {i, shown, "exists and is not a file, skipped", ExtractOutcome::skipped});
            continue;
        }
        if (!m.is_symlink) {
            tree.add(dir, p.leaf, Kind::file);
            continue;
        }
        if (m.size > TARGET_MAX) {
            refusals.push_back(
                {i, shown, "refused: symbolic link target too long", ExtractOutcome::refused});
            continue;
        }
        std::string target, detail;
        if (zipread_unlock(reader, m, &detail) != ZipReadStatus::ok ||
            zipread_member(reader, m, append_target, &target, &detail) != ZipReadStatus::ok)
            continue; // unreadable: the test of its data says so
        std::vector<std::string> through;
        if (!extract_link_target_ok(target, p.dirs.size())) {
            why = "points outside the directory";
        } else if (resolves_inside(tree, p.dirs, target, &through, &why)) {
            uint32_t node = tree.add(dir, p.leaf, Kind::link);
            tree.nodes[node].link = uint32_t(tree.links.size());
            tree.links.push_back({i, node, p.dirs, p.leaf, target});
            continue;
        }
        refusals.push_back(
            {i, shown, "refused: symbolic link to " + shown_name(target) + " " + shown_name(why),
             ExtractOutcome::refused});
    }

    // Every link again, now that all are made; one that now leads outside is removed, and
    // the links that went through it are looked at again.
    std::unordered_map<std::string, size_t> by_path;
    for (size_t k = 0; k < tree.links.size(); k++)
        by_path[path_joined(tree.links[k].dirs, tree.links[k].leaf)] = k;
    std::vector<std::vector<size_t>> went_through(tree.links.size());
    std::vector<bool> queued(tree.links.size(), true), removed(tree.links.size(), false);
    std::deque<size_t> work;
    for (size_t k = 0; k < tree.links.size(); k++)
        work.push_back(k);
    std::vector<std::string> through;
    while (!work.empty()) {
        size_t k = work.front();
        work.pop_front();
        queued[k] = false;
        if (removed[k])
            continue;
        const Link &link = tree.links[k];
        std::string why;
        bool inside = resolves_inside(tree, link.dirs, link.target, &through, &why);
        for (const std::string &path : through) {
            auto at = by_path.find(path);
            if (at != by_path.end())
                went_through[at->second].push_back(k);
        }
        if (inside)
            continue;
        refusals.push_back({link.member, shown_name(path_joined(link.dirs, link.leaf)),
                            "refused: symbolic link to " + shown_name(link.target) + " " +
                                shown_name(why) + " once the other links are made",
                            ExtractOutcome::refused});
        tree.remove(tree.nodes[link.node].parent, link.leaf);
        removed[k] = true;
        for (size_t j : went_through[k])
            if (!removed[j] && !queued[j]) {
                queued[j] = true;
                work.push_back(j);
            }
    }
    return refusals;
}
