// The DOS form of member names for listings and for choosing members: every path
// component is shown as its 8.3 name or alias, computed with the name table's rules
// over the names that the archive itself holds in that directory (platform layer,
// dos_names.h), and the components are joined by '/'.
//
// One directory's table is made at a time and let go once its entries have their DOS
// names, so a million members cost a few fixed bytes each, not a million tables' worth.
#include "tools/reader/zipread.h"

#include "platform/dos_names.h"
#include "tools/common/path_split.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace
{

// The components of a name: empty ones and "." left out, ".." kept (path_split.h).
void components(std::string_view name, std::vector<std::string_view> *parts)
{
    path_split_views(name, PathSeparators::slash, parts);
}

// A DOS name as found in a table; empty when the entry has none (".." or no alias left:
// then the name as stored is shown).
using DosForm = std::array<char, DOS_NAME_SIZE>;

// A directory level of the archive: its parent's number and its own name.
std::string dir_key(uint32_t parent, std::string_view name)
{
    std::string key(reinterpret_cast<const char *>(&parent), sizeof parent);
    key.append(name);
    return key;
}

// The directory levels of a list of names, each numbered once, keyed by its parent's
// number and its name (so a deep path costs its own length, not its square).
struct DirTree {
    std::unordered_map<std::string, uint32_t> ids; // dir_key -> number; 0 is the top
    std::vector<uint32_t> parent;
    std::vector<std::string_view> name;         // as stored (the top's is empty)
    std::vector<DosForm> dos;                   // its DOS name in its parent
    std::vector<std::vector<uint32_t>> subdirs; // the levels each one holds
};

// The number of the directory parts[0..count) stands for, made when missing.
uint32_t dir_of(DirTree *tree, const std::vector<std::string_view> &parts, size_t count)
{
    uint32_t node = 0;
    for (size_t depth = 0; depth < count; depth++) {
        std::string key = dir_key(node, parts[depth]);
        auto at = tree->ids.find(key);
        if (at != tree->ids.end()) {
            node = at->second;
            continue;
        }
        uint32_t made = uint32_t(tree->parent.size());
        tree->ids.emplace(std::move(key), made);
        tree->parent.push_back(node);
        tree->name.push_back(parts[depth]);
        tree->dos.push_back(DosForm{});
        tree->subdirs.emplace_back();
        tree->subdirs[node].push_back(made);
        node = made;
    }
    return node;
}

// The entry's DOS name in table (empty when it has none).
DosForm find_dos(const DosNameTableRef &table, std::string_view name, std::string *scratch)
{
    DosForm form{};
    scratch->assign(name);
    long at = table ? dos_names_find_host(*table, scratch->c_str()) : -1;
    if (at >= 0)
        memcpy(form.data(), table->names[size_t(at)].dos, DOS_NAME_SIZE);
    return form;
}

void append_part(std::string *form, const DosForm &dos, std::string_view stored)
{
    if (dos[0] != '\0')
        form->append(dos.data());
    else
        form->append(stored);
}

// The forms of count names; name_of(i, &slash) gives name i and whether it is a
// directory that needs a '/' added.
std::vector<std::string> forms_of(size_t count,
                                  const std::function<std::string_view(size_t, bool *)> &name_of)
{
    DirTree tree;
    tree.parent.push_back(0);
    tree.name.emplace_back();
    tree.dos.push_back(DosForm{});
    tree.subdirs.emplace_back();
    // Every directory level, implied ones included; the level of each member.
    constexpr uint32_t NO_DIR = ~0u;
    std::vector<uint32_t> member_dir(count, NO_DIR);
    std::vector<std::string_view> parts;
    bool slash = false;
    for (size_t i = 0; i < count; i++) {
        components(name_of(i, &slash), &parts);
        if (!parts.empty())
            member_dir[i] = dir_of(&tree, parts, parts.size() - 1);
    }
    // The members of each level, in member order.
    size_t levels = tree.parent.size();
    std::vector<uint32_t> first(levels + 1, 0), order(count);
    for (uint32_t dir : member_dir)
        if (dir != NO_DIR)
            first[dir + 1]++;
    for (size_t d = 0; d < levels; d++)
        first[d + 1] += first[d];
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t i = 0; i < count; i++)
        if (member_dir[i] != NO_DIR)
            order[fill[member_dir[i]]++] = uint32_t(i);
    // One level at a time: its table over the names it holds, the DOS names of its
    // subdirectories and members, then the table let go.
    std::vector<DosForm> leaf_dos(count, DosForm{});
    std::string scratch;
    for (size_t d = 0; d < levels; d++) {
        std::vector<std::string> held;
        held.reserve(tree.subdirs[d].size() + (first[d + 1] - first[d]));
        for (uint32_t sub : tree.subdirs[d])
            held.emplace_back(tree.name[sub]);
        for (uint32_t k = first[d]; k < first[d + 1]; k++) {
            components(name_of(order[k], &slash), &parts);
            held.emplace_back(parts.back());
        }
        DosNameTableRef table = dos_names_of_list(held);
        std::vector<std::string>().swap(held);
        for (uint32_t sub : tree.subdirs[d])
            tree.dos[sub] = find_dos(table, tree.name[sub], &scratch);
        for (uint32_t k = first[d]; k < first[d + 1]; k++) {
            components(name_of(order[k], &slash), &parts);
            leaf_dos[order[k]] = find_dos(table, parts.back(), &scratch);
        }
    }
    std::vector<uint32_t>().swap(order);
    std::vector<uint32_t>().swap(first);
    std::vector<uint32_t>().swap(fill);

    std::vector<std::string> forms(count);
    std::vector<uint32_t> path;
    for (size_t i = 0; i < count; i++) {
        if (member_dir[i] == NO_DIR)
            continue;
        std::string_view name = name_of(i, &slash);
        components(name, &parts);
        path.clear();
        for (uint32_t dir = member_dir[i]; dir != 0; dir = tree.parent[dir])
            path.push_back(dir);
        std::string form;
        for (size_t k = path.size(); k-- > 0;) {
            append_part(&form, tree.dos[path[k]], tree.name[path[k]]);
            form += '/';
        }
        append_part(&form, leaf_dos[i], parts.back());
        if (slash || (!name.empty() && name.back() == '/'))
            form += '/';
        forms[i] = std::move(form);
    }
    return forms;
}

} // namespace

std::vector<std::string> zipread_dos_forms_of(const std::vector<std::string> &names)
{
    return forms_of(names.size(), [&names](size_t i, bool *slash) {
        *slash = false;
        return std::string_view(names[i]);
    });
}

std::vector<std::string> zipread_dos_forms(const ZipArchive *archive)
{
    const std::vector<ZipMember> &members = archive->members;
    return forms_of(members.size(), [&members](size_t i, bool *slash) {
        // A directory member stored without its trailing '/' still shows as a directory.
        const ZipMember &m = members[i];
        *slash = m.is_dir && (m.name.empty() || m.name.back() != '/');
        return m.name;
    });
}
