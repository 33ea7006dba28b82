// The host path helpers: the parent of an absolute path, and what counts as a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/host_path.h"

// Checks parent_of on plain strings, is_regular on entries made in a temporary directory, and
// ascii_upper on single characters. The tests share no state.
TEST(HostPath, ParentOfAbsolutePaths)
{
    // Only the part from the last slash is cut, so "/a/b/" gives "/a/b" and not "/a". The root and
    // a name without a slash both give "/".
    struct Case {
        const char *path, *parent;
    } cases[] = {{"/a/b/c", "/a/b"}, {"/a", "/"}, {"/", "/"}, {"name", "/"}, {"/a/b/", "/a/b"}};
    for (const Case &c : cases)
        EXPECT_EQ(parent_of(c.path), c.parent) << c.path;
}

TEST(HostPath, RegularFilesOnly)
{
    char dir[] = "/tmp/kelva_host_path_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    std::string file = d + "/file", link = d + "/link", dangling = d + "/dangling";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A relative target is resolved from the link's own directory, so the test's working directory
    // does not matter.
    ASSERT_EQ(symlink("file", link.c_str()), 0);
    ASSERT_EQ(symlink("missing", dangling.c_str()), 0);

    EXPECT_TRUE(is_regular(file));
    EXPECT_TRUE(is_regular(link)); // links are followed
    EXPECT_FALSE(is_regular(dangling));
    EXPECT_FALSE(is_regular(d));
    EXPECT_FALSE(is_regular(d + "/missing"));
    EXPECT_FALSE(is_regular("/dev/null"));

    // rmdir removes only an empty directory, so the entries go first.
    unlink(dangling.c_str());
    unlink(link.c_str());
    unlink(file.c_str());
    rmdir(dir);
}

TEST(Ascii, UpperCaseOfLettersOnly)
{
    EXPECT_EQ(ascii_upper('a'), 'A');
    EXPECT_EQ(ascii_upper('z'), 'Z');
    EXPECT_EQ(ascii_upper('Q'), 'Q');
    EXPECT_EQ(ascii_upper('~'), '~');
    EXPECT_EQ(ascii_upper(static_cast<char>(0xE4)),
              static_cast<char>(0xE4)); // never a letter above 0x7F
}
