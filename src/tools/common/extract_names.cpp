// Checking member names before anything is written: what a name may hold, how it
// splits into directories and a last name, and which link targets stay inside.
#include "tools/common/extract.h"

#include "tools/common/names_shown.h"

namespace
{

// Splits at '/', dropping empty and "." components; false on a ".." component.
bool split_components(const std::string &name, std::vector<std::string> *parts)
{
    size_t start = 0;
    // The bound is <= so that the piece after the last slash is handled too: "a/b" gives "a" from
    // 0, "b" from 2, and start becomes 4, past the size of 3. A trailing slash yields an empty
    // last piece, which is dropped.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts->push_back(part);
        start = slash + 1;
    }
    return true;
}

} // namespace

// Fills *out only when the name is accepted; a refusal leaves it cleared and puts the reason in
// *why. The whole name is checked even when keep_dirs is false, so "../x" is refused although its
// directories would be dropped.
bool extract_split_name(const std::string &name, bool is_dir, bool keep_dirs, ExtractPath *out,
                        std::string *why)
{
    out->dirs.clear();
    out->leaf.clear();
    if (name.empty()) {
        *why = "empty name";
        return false;
    }
    for (unsigned char c : name) {
        if (c == '\0') {
            *why = "NUL in the name";
            return false;
        }
        if (c == '\\') {
            *why = "backslash in the name";
            return false;
        }
    }
    if (name[0] == '/') {
        *why = "absolute path";
        return false;
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        *why = "drive letter in the name";
        return false;
    }
    std::vector<std::string> parts;
    if (!split_components(name, &parts)) {
        *why = "\"..\" in the path";
        return false;
    }
    if (is_dir) { // "./" names the directory itself: nothing to make
        if (keep_dirs)
            out->dirs = parts;
        return true;
    }
    // A file needs a last name, and one such as "." or "./" has no components left after the
    // split.
    if (parts.empty()) {
        *why = "empty name";
        return false;
    }
    // "a/./b/c.txt" gives the leaf "c.txt" and the dirs "a", "b"; without keep_dirs only the leaf
    // remains, so "a/x" and "b/x" come out alike.
    out->leaf = parts.back();
    parts.pop_back();
    if (keep_dirs)
        out->dirs = parts;
    return true;
}

// link_depth is the number of levels the target may climb. The depth is tested at each "..", not
// just at the end: from depth 1, "../x" passes (1, 0, 1), while "../../x" fails at its second
// "..", and from depth 0 "../a" fails though it would end at depth 1.
bool extract_link_target_ok(const std::string &target, size_t link_depth)
{
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string::npos ||
        target.find('\\') != std::string::npos)
        return false;
    size_t depth = link_depth;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        std::string part = target.substr(start, slash - start);
        if (part == "..") {
            if (depth == 0)
                return false;
            depth--;
        } else if (!part.empty() && part != ".") {
            depth++;
        }
        start = slash + 1;
    }
    return true;
}

std::string extract_printable(const std::string &name)
{
    return shown_name(name);
}
