// The DOS form of member names for listings and for choosing members: every path
// component is shown as its 8.3 name or alias, computed with the name table's rules
// over the names that the archive itself holds in that directory (platform layer,
// dos_names.h), and the components are joined by '/'.
//
// One directory's table is made at a time, over views into the member names, and let go
// once its entries have their DOS names; the forms are kept as each member's directory
// level and DOS leaf name and joined only when one is asked for, so a million members
// cost a few fixed bytes each, not a million tables' or strings' worth.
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

static_assert(ZIPREAD_DOS_NAME_SIZE == DOS_NAME_SIZE);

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
    std::vector<ZipDosName> dos;                // its DOS name in its parent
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
        tree->dos.push_back(ZipDosName{});
        tree->subdirs.emplace_back();
        tree->subdirs[node].push_back(made);
        node = made;
    }
    return node;
}

// The entry's DOS name in table (empty when it has none).
ZipDosName find_dos(const DosNameTableRef &table, std::string_view name)
{
    ZipDosName form{};
    long at = table ? dos_names_find_host(*table, name) : -1;
    if (at >= 0)
        memcpy(form.data(), table->names[size_t(at)].dos, DOS_NAME_SIZE);
    return form;
}

void append_part(std::string *form, const ZipDosName &dos, std::string_view stored)
{
    if (dos[0] != '\0')
        form->append(dos.data());
    else
        form->append(stored);
}

// The forms of count names; name_of(i) gives name i.
ZipDosForms forms_of(size_t count, const std::function<std::string_view(size_t)> &name_of)
{
    ZipDosForms forms;
    DirTree tree;
    tree.parent.push_back(0);
    tree.name.emplace_back();
    tree.dos.push_back(ZipDosName{});
    tree.subdirs.emplace_back();
    // Every directory level, implied ones included; the level of each member.
    forms.member_dir.assign(count, ZIPREAD_NO_DIR);
    std::vector<std::string_view> parts;
    for (size_t i = 0; i < count; i++) {
        components(name_of(i), &parts);
        if (!parts.empty())
            forms.member_dir[i] = dir_of(&tree, parts, parts.size() - 1);
    }
    std::unordered_map<std::string, uint32_t>().swap(tree.ids);
    // The members of each level, in member order.
    size_t levels = tree.parent.size();
    std::vector<uint32_t> first(levels + 1, 0), order(count);
    for (uint32_t dir : forms.member_dir)
        if (dir != ZIPREAD_NO_DIR)
            first[dir + 1]++;
    for (size_t d = 0; d < levels; d++)
        first[d + 1] += first[d];
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t i = 0; i < count; i++)
        if (forms.member_dir[i] != ZIPREAD_NO_DIR)
            order[fill[forms.member_dir[i]]++] = uint32_t(i);
    std::vector<uint32_t>().swap(fill);
    // One level at a time: its table over the names it holds (views into the names,
    // not copies), the DOS names of its subdirectories and members, then the table let
    // go.
    forms.leaf.assign(count, ZipDosName{});
    std::vector<std::string_view> held;
    for (size_t d = 0; d < levels; d++) {
        held.clear();
        for (uint32_t sub : tree.subdirs[d])
            held.push_back(tree.name[sub]);
        for (uint32_t k = first[d]; k < first[d + 1]; k++) {
            components(name_of(order[k]), &parts);
            held.push_back(parts.back());
        }
        DosNameTableRef table = dos_names_of_views(held);
        std::vector<std::string_view>().swap(held); // the table holds the views' bytes
        for (uint32_t sub : tree.subdirs[d])
            tree.dos[sub] = find_dos(table, tree.name[sub]);
        for (uint32_t k = first[d]; k < first[d + 1]; k++) {
            components(name_of(order[k]), &parts);
            forms.leaf[order[k]] = find_dos(table, parts.back());
        }
    }
    std::vector<uint32_t>().swap(order);
    forms.dir_parent = std::move(tree.parent);
    forms.dir_name = std::move(tree.name);
    forms.dir_dos = std::move(tree.dos);
    return forms;
}

// The form of name (member i of forms), a '/' added when slash is set.
std::string form_of(const ZipDosForms &forms, size_t i, std::string_view name, bool slash)
{
    uint32_t dir = forms.member_dir[i];
    if (dir == ZIPREAD_NO_DIR)
        return std::string();
    std::vector<std::string_view> parts;
    components(name, &parts);
    std::vector<uint32_t> path;
    for (; dir != 0; dir = forms.dir_parent[dir])
        path.push_back(dir);
    std::string form;
    for (size_t k = path.size(); k-- > 0;) {
        append_part(&form, forms.dir_dos[path[k]], forms.dir_name[path[k]]);
        form += '/';
    }
    append_part(&form, forms.leaf[i], parts.back());
    if (slash || (!name.empty() && name.back() == '/'))
        form += '/';
    return form;
}

} // namespace

std::vector<std::string> zipread_dos_forms_of(const std::vector<std::string> &names)
{
    ZipDosForms forms =
        forms_of(names.size(), [&names](size_t i) { return std::string_view(names[i]); });
    std::vector<std::string> out(names.size());
    for (size_t i = 0; i < names.size(); i++)
        out[i] = form_of(forms, i, names[i], false);
    return out;
}

ZipDosForms zipread_dos_forms(const ZipArchive *archive)
{
    const std::vector<ZipMember> &members = archive->members;
    return forms_of(members.size(), [&members](size_t i) { return members[i].name; });
}

std::string zipread_dos_form(const ZipDosForms &forms, const ZipArchive *archive, size_t i)
{
    // A directory member stored without its trailing '/' still shows as a directory.
    const ZipMember &m = archive->members[i];
    return form_of(forms, i, m.name, m.is_dir && (m.name.empty() || m.name.back() != '/'));
}
