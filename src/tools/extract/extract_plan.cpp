// What extraction with restored directories (-d) would refuse of an archive, worked out
// from the archive alone, so that a test (-t) says whether the archive will extract.
//
// Most archives hold no links and no file where another member needs a directory: then
// only unsafe names are refused, and one pass over the names (extract_path_meetings: a
// sorted array of hashes, no tree, nothing allocated a member) shows it. The others are
// laid out, in archive order, in a tree of what -d would make in an empty directory:
// directories, files and the links whose targets stay inside. Each member meets the rules
// extraction applies: its name (extract_name_parts), its path through what earlier
// members made (no component through a link or a file), a link's target by its text
// (extract_link_target_ok) and then followed through this tree by the walk extraction
// follows the disk with (extract_walk_link), and once every link is made, every link
// again. The tree's entries are views into the member names.
#include "tools/common/names_shown.h"
#include "tools/extract/extract_pieces_private.h"

#include "tools/common/path_split.h"

#include <deque>
#include <string_view>
#include <unordered_map>

namespace
{

constexpr size_t TARGET_MAX = 4095;

enum class Kind : uint8_t { dir, file, link, gone };

struct Node {
    uint32_t parent;
    Kind kind;
    uint32_t link;         // for a link: its place in Tree::links
    std::string_view name; // into a member's name
    uint64_t hash;
};

struct Link {
    size_t member;
    uint32_t node;
    std::vector<std::string> dirs; // the directories it stands in
    std::string leaf, target;
};

uint64_t entry_hash(uint32_t parent, std::string_view name)
{
    uint64_t h = 0xcbf29ce484222325ull ^ (uint64_t(parent) * 0x9e3779b97f4a7c15ull);
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h ^ (h >> 31);
}

// What -d would have made so far; node 0 is the start directory. The entries are found
// through an open-addressing table of node numbers (+1, 0 for a free slot).
struct Tree {
    std::vector<Node> nodes{Node{0, Kind::dir, 0, {}, 0}};
    std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);
    std::vector<Link> links;

    // The entry name in directory parent; -1 when there is none.
    long find(uint32_t parent, std::string_view name) const
    {
        uint64_t h = entry_hash(parent, name);
        size_t mask = slots.size() - 1;
        for (size_t i = h & mask; slots[i] != 0; i = (i + 1) & mask) {
            const Node &n = nodes[slots[i] - 1];
            if (n.hash == h && n.parent == parent && n.name == name)
                return n.kind == Kind::gone ? -1 : long(slots[i] - 1);
        }
        return -1;
    }
    void place(uint32_t node)
    {
        size_t mask = slots.size() - 1;
        size_t i = nodes[node].hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = node + 1;
    }
    // Adds an entry that find does not know.
    uint32_t add(uint32_t parent, std::string_view name, Kind kind)
    {
        nodes.push_back(Node{parent, kind, 0, name, entry_hash(parent, name)});
        uint32_t made = uint32_t(nodes.size() - 1);
        if (2 * nodes.size() > slots.size()) {
            slots.assign(2 * slots.size(), 0);
            for (uint32_t n = 1; n < nodes.size(); n++)
                place(n);
        } else {
            place(made);
        }
        return made;
    }
};

// The tree as the link walk sees it.
struct TreeWorld final : LinkWorld {
    const Tree &tree;
    std::vector<uint32_t> at; // the nodes of the directories stood in, outermost first
    long looked = -1;         // the entry look found last

    explicit TreeWorld(const Tree &t) : tree(t) {}

    uint32_t here() const { return at.empty() ? 0 : at.back(); }

    LinkStart start(const std::vector<std::string> &dirs, std::string *) override
    {
        at.clear();
        for (const std::string &d : dirs) {
            long found = tree.find(here(), d);
            if (found < 0 || tree.nodes[size_t(found)].kind != Kind::dir)
                return LinkStart::nowhere; // not where the link stands: nothing to follow
            at.push_back(uint32_t(found));
        }
        return LinkStart::here;
    }
    LinkEntry look(const std::string &part, std::string *target, std::string *) override
    {
        looked = tree.find(here(), part);
        if (looked < 0)
            return LinkEntry::missing;
        const Node &node = tree.nodes[size_t(looked)];
        if (node.kind == Kind::dir)
            return LinkEntry::dir;
        if (node.kind != Kind::link)
            return LinkEntry::file;
        *target = tree.links[node.link].target;
        return LinkEntry::link;
    }
    bool down(const std::string &, std::string *) override
    {
        at.push_back(uint32_t(looked));
        return true;
    }
    bool up(std::string *) override
    {
        if (!at.empty())
            at.pop_back();
        return true;
    }
    bool agrees_inside(const std::vector<std::string> &, const std::string &) override
    {
        return true;
    }
};

int append_target(void *context, const unsigned char *data, size_t length)
{
    std::string *text = static_cast<std::string *>(context);
    if (text->size() + length > TARGET_MAX)
        return -1;
    text->append(reinterpret_cast<const char *>(data), length);
    return 0;
}

std::string joined(const std::vector<std::string_view> &parts, size_t count)
{
    std::string s;
    for (size_t k = 0; k < count; k++) {
        if (k > 0)
            s += '/';
        s.append(parts[k]);
    }
    return s;
}

ExtractRefusal unsafe_name(size_t i, const ZipMember &m, const std::string &why)
{
    return {i, shown_name(std::string(m.name)), "refused: " + why, ExtractOutcome::refused};
}

// The tree's way, for archives with links or a file where a directory is needed.
std::vector<ExtractRefusal> laid_out(const ZipArchive &archive, const std::vector<bool> &chosen,
                                     ZipReader *reader)
{
    std::vector<ExtractRefusal> refusals;
    Tree tree;
    TreeWorld world(tree);
    std::vector<std::string_view> parts;
    for (size_t i = 0; i < archive.members.size(); i++) {
        if (!chosen[i])
            continue;
        const ZipMember &m = archive.members[i];
        std::string why;
        if (!extract_name_parts(m.name, m.is_dir, &parts, &why)) {
            refusals.push_back(unsafe_name(i, m, why));
            continue;
        }
        size_t dirs = m.is_dir ? parts.size() : parts.size() - 1;
        auto shown = [&] {
            return shown_name(m.is_dir ? joined(parts, dirs) + "/" : joined(parts, parts.size()));
        };
        // The directories on the way: made where missing, never through a link or a file.
        uint32_t dir = 0;
        std::string refused;
        for (size_t k = 0; k < dirs && refused.empty(); k++) {
            long found = tree.find(dir, parts[k]);
            if (found < 0)
                dir = tree.add(dir, parts[k], Kind::dir);
            else if (tree.nodes[size_t(found)].kind == Kind::link)
                refused =
                    "refused: the path goes through the symbolic link " + joined(parts, k + 1);
            else if (tree.nodes[size_t(found)].kind == Kind::file)
                refused = "refused: " + joined(parts, k + 1) + " exists and is not a directory";
            else
                dir = uint32_t(found);
        }
        if (!refused.empty()) {
            refusals.push_back({i, shown(), refused, ExtractOutcome::refused});
            continue;
        }
        if (m.is_dir)
            continue;
        std::string_view leaf = parts.back();
        long found = tree.find(dir, leaf);
        if (found >= 0) {
            // A second member of the name is a question of -o, not of safety; a
            // directory is never replaced.
            if (tree.nodes[size_t(found)].kind == Kind::dir)
                refusals.push_back(
                    {i, shown(), "exists and is not a file, skipped", ExtractOutcome::skipped});
            continue;
        }
        if (!m.is_symlink) {
            tree.add(dir, leaf, Kind::file);
            continue;
        }
        if (m.size > TARGET_MAX) {
            refusals.push_back(
                {i, shown(), "refused: symbolic link target too long", ExtractOutcome::refused});
            continue;
        }
        std::string target, detail;
        if (zipread_unlock(reader, m, &detail) != ZipReadStatus::ok ||
            zipread_member(reader, m, append_target, &target, &detail) != ZipReadStatus::ok)
            continue; // unreadable: the test of its data says so
        std::vector<std::string> link_dirs(parts.begin(), parts.begin() + long(dirs));
        std::vector<std::string> through;
        if (!extract_link_target_ok(target, dirs)) {
            why = "points outside the directory";
        } else if (extract_walk_link(&world, link_dirs, target, &through, &why) ==
                   LinkResolution::inside) {
            uint32_t node = tree.add(dir, leaf, Kind::link);
            tree.nodes[node].link = uint32_t(tree.links.size());
            tree.links.push_back({i, node, std::move(link_dirs), std::string(leaf), target});
            continue;
        }
        refusals.push_back(
            {i, shown(), "refused: symbolic link to " + shown_name(target) + " " + shown_name(why),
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
        bool inside = extract_walk_link(&world, link.dirs, link.target, &through, &why) ==
                      LinkResolution::inside;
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
        tree.nodes[link.node].kind = Kind::gone;
        removed[k] = true;
        for (size_t j : went_through[k])
            if (!removed[j] && !queued[j]) {
                queued[j] = true;
                work.push_back(j);
            }
    }
    return refusals;
}

} // namespace

std::vector<ExtractRefusal>
extract_plan_refusals(const ZipArchive &archive, const std::vector<bool> &chosen, ZipReader *reader)
{
    PathMeetings meet = extract_path_meetings(archive, chosen, true);
    if (meet.links || meet.file_meets_other)
        return laid_out(archive, chosen, reader);
    // Nothing meets: only the unsafe names are refused.
    std::vector<ExtractRefusal> refusals;
    std::vector<std::string_view> parts;
    std::string why;
    for (size_t i : meet.unsafe) {
        extract_name_parts(archive.members[i].name, archive.members[i].is_dir, &parts, &why);
        refusals.push_back(unsafe_name(i, archive.members[i], why));
    }
    return refusals;
}
