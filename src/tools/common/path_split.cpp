// Splitting a path into its components. See path_split.h.
#include "tools/common/path_split.h"

#include <iterator>

namespace
{

bool is_separator(char c, PathSeparators separators)
{
    return c == '/' || (c == '\\' && separators == PathSeparators::slash_or_backslash);
}

} // namespace

// Scans once from left to right. "a//b" gives "a" at 0, an empty piece at 2 that is dropped, then
// "b" at 3.
bool path_split_views(std::string_view path, PathSeparators separators,
                      std::vector<std::string_view> *parts)
{
    parts->clear();
    size_t start = 0;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !is_separator(path[end], separators))
            end++;
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts->push_back(part);
        // Steps over the separator. After the last component start becomes size + 1, which ends
        // the loop.
        start = end + 1;
    }
    return !path.empty() && is_separator(path[0], separators);
}

PathParts path_split(const std::string &path, PathSeparators separators)
{
    std::vector<std::string_view> views;
    PathParts out;
    // The views point into path, so the loop below copies each one into a string that out owns.
    out.absolute = path_split_views(path, separators, &views);
    out.parts.reserve(views.size());
    for (std::string_view part : views) {
        out.dotdot = out.dotdot || part == "..";
        out.parts.emplace_back(part);
    }
    return out;
}

std::deque<std::string> path_components(const std::string &path)
{
    std::vector<std::string> parts = path_split(path).parts;
    return std::deque<std::string>(std::make_move_iterator(parts.begin()),
                                   std::make_move_iterator(parts.end()));
}

std::string path_joined(const std::vector<std::string> &dirs, const std::string &last)
{
    std::string s;
    // The slash depends on what s holds so far, not on the position: {"", "a"} gives "a", but
    // {"a", ""} gives "a/".
    for (const std::string &d : dirs)
        s += (s.empty() ? "" : "/") + d;
    if (!last.empty())
        s += (s.empty() ? "" : "/") + last;
    return s;
}
