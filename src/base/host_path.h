// Host paths, the two questions both sides ask of them: the directory that holds an entry,
// and whether a name leads to a regular file.
#pragma once

#include <string>

// The directory that holds the entry of an absolute host path: "/a/b/c" gives "/a/b",
// "/a" and a path without a slash give "/". The path is not looked at on disk.
std::string parent_of(const std::string &host);

// True when path (symbolic links followed) is a regular file now; false for a directory,
// a device, a dangling link or a name that leads nowhere.
bool is_regular(const std::string &path);
