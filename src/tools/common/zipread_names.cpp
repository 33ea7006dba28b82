// The DOS form of member names for listings and for choosing members: every path
// component is shown as its 8.3 name or alias, computed with the name table's rules
// over the names that the archive itself holds in that directory (platform layer,
// dos_names.h), and the components are joined by '/'.
#include "tools/common/zipread.h"

#include "platform/dos_names.h"

#include <cstdint>
#include <unordered_map>

namespace
{

std::vector<std::string> components(const std::string &name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

// A directory level of the archive: its parent's number and its own name.
std::string dir_key(uint32_t parent, const std::string &name)
{
    std::string key(reinterpret_cast<const char *>(&parent), sizeof parent);
    return key + name;
}

// The directory levels of a list of names, each numbered once, keyed by its parent's
// number and its name (so a deep path costs its own length, not its square).
struct DirTree {
    std::unordered_map<std::string, uint32_t> ids; // dir_key -> number; 0 is the top
    std::vector<std::vector<std::string>> names;   // the names each level holds
    std::vector<DosNameTableRef> tables;
};

// The number of the directory parts[0..count) stands for, made when missing.
uint32_t dir_of(DirTree *tree, const std::vector<std::string> &parts, size_t count)
{
    uint32_t node = 0;
    for (size_t depth = 0; depth < count; depth++) {
        std::string key = dir_key(node, parts[depth]);
        auto at = tree->ids.find(key);
        if (at != tree->ids.end()) {
            node = at->second;
            continue;
        }
        uint32_t made = uint32_t(tree->names.size());
        tree->ids.emplace(std::move(key), made);
        tree->names.emplace_back();
        tree->names[node].push_back(parts[depth]);
        node = made;
    }
    return node;
}

} // namespace

std::vector<std::string> zipread_dos_forms_of(const std::vector<std::string> &names)
{
    // Every directory level, implied ones included, with the names it holds.
    DirTree tree;
    tree.names.emplace_back();
    for (const std::string &name : names) {
        std::vector<std::string> parts = components(name);
        if (parts.empty())
            continue;
        uint32_t dir = dir_of(&tree, parts, parts.size() - 1);
        tree.names[dir].push_back(parts.back());
    }
    tree.tables.resize(tree.names.size());
    for (size_t i = 0; i < tree.names.size(); i++) {
        tree.tables[i] = dos_names_of_list(tree.names[i]);
        std::vector<std::string>().swap(tree.names[i]);
    }

    std::vector<std::string> forms(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        std::vector<std::string> parts = components(names[i]);
        std::string form;
        uint32_t dir = 0;
        for (size_t depth = 0; depth < parts.size(); depth++) {
            if (depth > 0) { // every level above the last was numbered above
                form += '/';
                dir = tree.ids.find(dir_key(dir, parts[depth - 1]))->second;
            }
            const DosNameTableRef &table = tree.tables[dir];
            long at = table ? dos_names_find_host(*table, parts[depth].c_str()) : -1;
            if (at >= 0 && table->names[size_t(at)].dos[0] != '\0')
                form += table->names[size_t(at)].dos;
            else
                form += parts[depth]; // ".." or no alias left: the name as stored
        }
        if (!names[i].empty() && names[i].back() == '/' && !form.empty())
            form += '/';
        forms[i] = form;
    }
    return forms;
}

std::vector<std::string> zipread_dos_forms(const ZipArchive *archive)
{
    std::vector<std::string> names;
    names.reserve(archive->members.size());
    for (const ZipMember &m : archive->members) {
        // A directory member stored without its trailing '/' still shows as a directory.
        if (m.is_dir && (m.name.empty() || m.name.back() != '/'))
            names.push_back(std::string(m.name) + "/");
        else
            names.emplace_back(m.name);
    }
    return zipread_dos_forms_of(names);
}
