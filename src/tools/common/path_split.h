// Splitting a path into its components: the one splitter of the archivers, for member
// names, link targets, names typed or listed for pkzip.exe and the host paths it walks.
// It only reports what the path holds; what ".." or a leading '/' means is the caller's
// to decide (refuse it, resolve it against a directory, or leave it out).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// What separates components: '/' only (member names, link targets, host paths), or '/'
// and '\\' both (a DOS path as typed or listed for pkzip.exe).
enum class PathSeparators {
    slash,
    slash_or_backslash,
};

struct PathParts {
    // The components in order. Empty ones (from a leading, trailing or repeated
    // separator) and "." are left out; ".." stays, as a component of its own. Any other
    // byte, NUL and control characters included, is part of a component as it is.
    std::vector<std::string> parts;
    bool absolute = false; // the path begins with a separator
    bool dotdot = false;   // some component is ".."
};

// The components of path. Never fails: "" (as "/", "." or "./") gives no components;
// only a leading separator sets absolute, and "a/../b" gives "a", "..", "b" with dotdot
// set. With PathSeparators::slash a '\\' is an ordinary byte of a component.
PathParts path_split(const std::string &path, PathSeparators separators = PathSeparators::slash);

// The same components as views into path (valid while path is), for callers that split
// many names: *parts is cleared and refilled, so its room is reused. Returns whether the
// path is absolute; a ".." shows as a component.
bool path_split_views(std::string_view path, PathSeparators separators,
                      std::vector<std::string_view> *parts);

// path_split's components as a queue, for walks that take them from the front and put
// a link's target in their place.
std::deque<std::string> path_components(const std::string &path);

// dirs, then last when it is not empty, joined by '/'.
std::string path_joined(const std::vector<std::string> &dirs, const std::string &last = "");
