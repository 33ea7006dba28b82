// Fuzz target: the 8.3 name table over arbitrary host names. The input is a list of
// names separated by NUL or '/' (the two bytes a host name cannot hold). Whatever the
// names, every entry gets a DOS name that is a valid 8.3 name, no two entries share
// one (letters compared without case), a name that fits and is first of its
// upper-cased form keeps it, and both lookups lead back to the entry. The same names
// as archive members (split at '\n', paths with '/') give one DOS form each.
#include "tests/fuzz/fuzz_common.h"

#include "base/dos_cp437.h"
#include "platform/dos_names.h"
#include "tools/reader/zipread.h"

#include <cctype>
#include <cstring>
#include <set>

namespace
{

void check_table(const std::vector<std::string> &names)
{
    DosNameTableRef table = dos_names_of_list(names);
    FUZZ_CHECK(table != nullptr, "a table for any list");
    std::set<std::string> hosts;
    for (const std::string &n : names)
        if (!n.empty() && n != "." && n != "..")
            hosts.insert(n);
    FUZZ_CHECK(table->names.size() == hosts.size(), "one entry per distinct name");

    std::set<std::string> dos_seen;
    std::set<std::string> fitting_upper; // upper-cased fitting names, in sort order
    for (size_t i = 0; i < table->names.size(); i++) {
        const char *host = dos_name_host(*table, i);
        FUZZ_CHECK(hosts.count(host) == 1, "entry is one of the names");
        if (i > 0)
            FUZZ_CHECK(strcmp(dos_name_host(*table, i - 1), host) < 0, "sorted by bytes");
        FUZZ_CHECK(dos_names_find_host(*table, host) == long(i), "host lookup finds the entry");
        const char *dos = table->names[i].dos;
        size_t len = strnlen(dos, DOS_NAME_SIZE);
        FUZZ_CHECK(len < DOS_NAME_SIZE, "DOS name NUL-terminated");
        if (len == 0)
            continue; // no alias left (only with a million look-alikes)
        FUZZ_CHECK(dos_form_is_83(dos, len), "DOS name is 8.3, upper-cased");
        FUZZ_CHECK(dos_seen.insert(dos).second, "DOS names unique");
        FUZZ_CHECK(dos_names_find_dos(*table, dos) == long(i), "DOS lookup finds the entry");
        std::string lower = dos;
        for (char &c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        FUZZ_CHECK(dos_names_find_dos(*table, lower.c_str()) == long(i), "DOS lookup ignores case");
        FUZZ_CHECK(dos_names_find_dos(*table, dos_cp437_to_utf8(dos).c_str()) == long(i),
                   "DOS lookup takes the name in UTF-8");
        char fitting[DOS_NAME_SIZE];
        if (dos_name_fitting_form(host, strlen(host), fitting)) {
            bool first = fitting_upper.insert(fitting).second;
            if (first)
                FUZZ_CHECK(std::string(fitting) == dos, "a fitting name keeps its own form");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0; // a directory of names, not a disk
    std::vector<std::string> names;
    std::string current;
    for (size_t i = 0; i < size; i++) {
        char c = char(data[i]);
        if (c == '\0' || c == '/') {
            names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    names.push_back(current);
    check_table(names);

    std::vector<std::string> members;
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        members.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    std::vector<std::string> forms = zipread_dos_forms_of(members);
    FUZZ_CHECK(forms.size() == members.size(), "one DOS form per member");
    return 0;
}
