// Checking member names before anything is written: what a name may hold, how it
// splits into directories and a last name, and which link targets stay inside.
#include "tools/extract/extract.h"

#include "tools/common/names_shown.h"
#include "tools/common/path_split.h"

#include <string_view>

// Checks a member's name and cuts it into views that point into the caller's string, so they last
// only as long as it does. Splitting a name into directories and leaf goes through this check
// first, so a refused name leaves both outputs empty. Link targets are judged separately, by their
// text alone.
bool extract_name_parts(std::string_view name, bool is_dir, std::vector<std::string_view> *parts,
                        std::string *why)
{
    parts->clear();
    if (name.empty()) {
        *why = "empty name";
        return false;
    }
    if (name.find('\0') != std::string_view::npos) {
        *why = "NUL in the name";
        return false;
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
    path_split_views(name, PathSeparators::slash, parts);
    for (std::string_view part : *parts)
        if (part == "..") {
            *why = "\"..\" in the path";
            return false;
        }
    if (!is_dir && parts->empty()) { // "./" names the directory itself: nothing to make
        *why = "empty name";
        return false;
    }
    return true;
}

bool extract_split_name(std::string_view name, bool is_dir, bool keep_dirs, ExtractPath *out,
                        std::string *why)
{
    out->dirs.clear();
    out->leaf.clear();
    std::vector<std::string_view> parts;
    if (!extract_name_parts(name, is_dir, &parts, why))
        return false;
    // The check refuses a non-directory with no parts, so back() has an element here; a directory
    // leaves the leaf empty.
    if (!is_dir) {
        out->leaf = parts.back();
        parts.pop_back();
    }
    // Without keep_dirs, "a/b.txt" yields just the leaf "b.txt", yet a ".." among the dropped
    // directories has still been refused.
    if (keep_dirs)
        out->dirs.assign(parts.begin(), parts.end());
    return true;
}

bool extract_link_target_ok(const std::string &target, size_t link_depth)
{
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string::npos ||
        target.find('\\') != std::string::npos)
        return false;
    // Depth counts levels below the start directory: from 1, "../x" passes (1, 0, 1), while
    // "../../x" fails at its second "..".
    size_t depth = link_depth;
    for (const std::string &part : path_split(target).parts) {
        if (part != "..") {
            depth++;
        } else if (depth == 0) {
            return false;
        } else {
            depth--;
        }
    }
    return true;
}
