// The DOS form of member names for listings and for choosing members: every path
// component is shown as its 8.3 name or alias, computed with the name table's rules
// over the names that the archive itself holds in that directory (platform layer,
// dos_names.h), and the components are joined by '/'.
#include "tools/common/zipread.h"

#include "platform/dos_names.h"

#include <map>

namespace {

std::vector<std::string> components(const std::string &name) {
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

std::string dir_key(const std::vector<std::string> &parts, size_t count) {
    std::string key;
    for (size_t i = 0; i < count; i++)
        key += parts[i] + "/";
    return key;
}

} // namespace

std::vector<std::string> zipread_dos_forms_of(const std::vector<std::string> &names) {
    // The children of every directory level, implied directories included.
    std::vector<std::vector<std::string>> split(names.size());
    std::map<std::string, std::vector<std::string>> children;
    for (size_t i = 0; i < names.size(); i++) {
        split[i] = components(names[i]);
        for (size_t depth = 0; depth < split[i].size(); depth++)
            children[dir_key(split[i], depth)].push_back(split[i][depth]);
    }
    std::map<std::string, DosNameTableRef> tables;
    for (auto &entry : children)
        tables[entry.first] = dos_names_of_list(entry.second);

    std::vector<std::string> forms(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        const std::vector<std::string> &parts = split[i];
        std::string form;
        for (size_t depth = 0; depth < parts.size(); depth++) {
            if (depth > 0)
                form += '/';
            const DosNameTableRef &table = tables[dir_key(parts, depth)];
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

std::vector<std::string> zipread_dos_forms(const ZipArchive *archive) {
    std::vector<std::string> names;
    names.reserve(archive->members.size());
    for (const ZipMember &m : archive->members) {
        // A directory member stored without its trailing '/' still shows as a directory.
        if (m.is_dir && (m.name.empty() || m.name.back() != '/'))
            names.push_back(m.name + "/");
        else
            names.push_back(m.name);
    }
    return zipread_dos_forms_of(names);
}
