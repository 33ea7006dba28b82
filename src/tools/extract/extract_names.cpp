// Checking member names before anything is written: what a name may hold, how it
// splits into directories and a last name, and which link targets stay inside.
#include "tools/extract/extract.h"

#include "tools/common/names_shown.h"
#include "tools/common/path_split.h"

#include <utility>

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
    PathParts split = path_split(name);
    if (split.dotdot) {
        *why = "\"..\" in the path";
        return false;
    }
    std::vector<std::string> parts = std::move(split.parts);
    if (is_dir) { // "./" names the directory itself: nothing to make
        if (keep_dirs)
            out->dirs = parts;
        return true;
    }
    if (parts.empty()) {
        *why = "empty name";
        return false;
    }
    out->leaf = parts.back();
    parts.pop_back();
    if (keep_dirs)
        out->dirs = parts;
    return true;
}

bool extract_link_target_ok(const std::string &target, size_t link_depth)
{
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string::npos ||
        target.find('\\') != std::string::npos)
        return false;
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
