// The archivers' one path splitter: which components it gives for empty, ".", "..",
// repeated and trailing separators, a leading separator and backslashes, as strings
// and as views.
#include "tools/common/path_split.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace
{

struct Case {
    std::string path;
    PathSeparators separators;
    std::vector<std::string> parts;
    bool absolute, dotdot;
};

constexpr PathSeparators SLASH = PathSeparators::slash;
constexpr PathSeparators DOS = PathSeparators::slash_or_backslash;

const Case CASES[] = {
    {"", SLASH, {}, false, false},
    {".", SLASH, {}, false, false},
    {"./", SLASH, {}, false, false},
    {"/", SLASH, {}, true, false},
    {"//", SLASH, {}, true, false},
    {"a", SLASH, {"a"}, false, false},
    {"a/b/c.txt", SLASH, {"a", "b", "c.txt"}, false, false},
    {"/a//b/", SLASH, {"a", "b"}, true, false},
    {"a/./b/.", SLASH, {"a", "b"}, false, false},
    {"./a", SLASH, {"a"}, false, false},
    {"a/../b", SLASH, {"a", "..", "b"}, false, true},
    {"..", SLASH, {".."}, false, true},
    {"/../x", SLASH, {"..", "x"}, true, true},
    {"a/..", SLASH, {"a", ".."}, false, true},
    // Only a whole ".." component counts.
    {".../..a/b../.a", SLASH, {"...", "..a", "b..", ".a"}, false, false},
    // A backslash is a byte of a name unless backslashes separate.
    {"a\\b", SLASH, {"a\\b"}, false, false},
    {"\\a", SLASH, {"\\a"}, false, false},
    {"..\\x", SLASH, {"..\\x"}, false, false},
    {"a\\b", DOS, {"a", "b"}, false, false},
    {"\\SUB\\..\\NOTES.TXT", DOS, {"SUB", "..", "NOTES.TXT"}, true, true},
    {"SUB/DEEP\\\\FILE.TXT\\", DOS, {"SUB", "DEEP", "FILE.TXT"}, false, false},
    {"C:\\DOS", DOS, {"C:", "DOS"}, false, false},
    // Any other byte stays in its component.
    {std::string("a\0b/c\nd", 7), SLASH, {std::string("a\0b", 3), "c\nd"}, false, false},
    {" / . ", SLASH, {" ", " . "}, false, false},
};

TEST(PathSplit, ComponentsAbsoluteAndDotDot)
{
    for (const Case &c : CASES) {
        PathParts got = path_split(c.path, c.separators);
        EXPECT_EQ(got.parts, c.parts) << "path \"" << c.path << "\"";
        EXPECT_EQ(got.absolute, c.absolute) << "path \"" << c.path << "\"";
        EXPECT_EQ(got.dotdot, c.dotdot) << "path \"" << c.path << "\"";
    }
}

TEST(PathSplit, ViewsGiveTheSameComponents)
{
    std::vector<std::string_view> views{"left over"}; // refilled, not appended to
    for (const Case &c : CASES) {
        bool absolute = path_split_views(c.path, c.separators, &views);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.parts)
            << "path \"" << c.path << "\"";
        EXPECT_EQ(absolute, c.absolute) << "path \"" << c.path << "\"";
    }
}

TEST(PathSplit, SlashIsTheDefault)
{
    EXPECT_EQ(path_split("x\\y").parts, std::vector<std::string>{"x\\y"});
}

} // namespace
