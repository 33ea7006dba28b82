// Directory search: DOS wildcards over the DOS names, DOS attribute masks, the
// attribute byte of each kind of host entry, and the sorted order of the answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/dos_fixture.h"
#include "platform/dos.h"

namespace
{

struct WildCase {
    const char *pattern;
    const char *name;
    bool match;
};

class WildcardTest : public ::testing::TestWithParam<WildCase>
{
};

TEST_P(WildcardTest, MatchesLikeDos)
{
    const WildCase &c = GetParam();
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Dos, WildcardTest,
    ::testing::Values(WildCase{"*.ZIP", "NOTES.ZIP", true}, WildCase{"*.zip", "NOTES.ZIP", true},
                      WildCase{"*.ZIP", "NOTES.ZIX", false}, WildCase{"*", "README", true},
                      WildCase{"*", "NOTES.ZIP", false}, // no dot: only names without extension
                      WildCase{"*", "OLD.DIR", false}, WildCase{"*.", "README", true},
                      WildCase{"*.*", "README", true}, WildCase{"*.*", "NOTES.ZIP", true},
                      WildCase{"?????.ZIP", "NOTES.ZIP", true},
                      WildCase{"????.ZIP", "NOTES.ZIP", false},
                      WildCase{"N?TES.*", "NOTES.TXT", true}, WildCase{"*.Z?P", "A.ZAP", true},
                      WildCase{"A?.ZIP", "A.ZIP", true}, // '?' also matches the padding
                      WildCase{"A?.ZIP", "AB.ZIP", true}, WildCase{"A?.ZIP", "ABC.ZIP", false},
                      WildCase{"NO*.ZIP", "NOTES.ZIP", true},
                      WildCase{"*S.ZIP", "ARCHIVE.ZIP", true}, // after '*' the part is all '?'
                      WildCase{"NOTES.ZIP", "notes.zip", true},
                      WildCase{"NOTES", "NOTES.ZIP", false},
                      WildCase{"LONGFI~1.*", "LONGFI~1.TXT", true},
                      WildCase{"ABCDEFGHIJ.ZIP", "ABCDEFGH.ZIP", true})); // cut at 8 like DOS

struct Found {
    std::string name;
    int attr;
    bool operator==(const Found &o) const { return name == o.name && attr == o.attr; }
};
std::ostream &operator<<(std::ostream &os, const Found &f)
{
    return os << f.name << "/0x" << std::hex << f.attr;
}

std::vector<Found> find_all(const char *pattern, uint8_t mask)
{
    std::vector<Found> out;
    DosFind f;
    for (int rc = dos_find_first(pattern, mask, &f); rc == 0; rc = dos_find_next(&f))
        out.push_back({f.found.name, f.found.attr});
    return out;
}

// A directory with one of each kind of entry, as drive C:.
class FindTest : public ::testing::Test
{
protected:
    TempTree tree;
    void SetUp() override
    {
        tree.dir("work/OLD.DIR");
        tree.dir("work/sub");
        tree.dir("work/.git");
        tree.file("work/notes.zip", "12345");
        tree.file("work/Archive.ZIP");
        tree.file("work/README");
        tree.file("work/my long notes.text");
        tree.file("work/.hidden.zip");
        tree.file("work/locked.txt");
        chmod(tree.path("work/locked.txt").c_str(), 0444);
        tree.link("notes.zip", "work/link.zip");
        tree.link("sub", "work/linkdir");
        tree.link("nowhere", "work/dangling");
        ASSERT_EQ(mkfifo(tree.path("work/pipe").c_str(), 0644), 0);
        install_tree_as_c(tree);
    }
};

TEST_F(FindTest, PatternsOverDosNamesInSortedOrder)
{
    EXPECT_EQ(find_all("C:\\WORK\\*.ZIP", 0),
              (std::vector<Found>{{"ARCHIVE.ZIP", 0x20}, {"LINK.ZIP", 0x20}, {"NOTES.ZIP", 0x20}}));
    EXPECT_EQ(find_all("c:\\work\\*.zip", 0), find_all("C:\\WORK\\*.ZIP", 0));
    EXPECT_EQ(find_all("C:\\WORK\\MYLONG~1.*", 0), (std::vector<Found>{{"MYLONG~1.TEX", 0x20}}));
    EXPECT_EQ(find_all("C:\\WORK\\*", 0), (std::vector<Found>{{"README", 0x20}}));
    EXPECT_TRUE(find_all("C:\\WORK\\*.RAR", 0).empty());
    EXPECT_TRUE(find_all("C:\\NOWHERE\\*.*", 0x10).empty());
    EXPECT_TRUE(find_all("E:\\*.*", 0x10).empty());

    // A bare pattern searches the current directory.
    ASSERT_EQ(dos_chdir("WORK"), 0);
    EXPECT_EQ(find_all("*.zip", 0), find_all("C:\\WORK\\*.ZIP", 0));
    EXPECT_EQ(find_all("C:*.zip", 0), find_all("C:\\WORK\\*.ZIP", 0));
}

TEST_F(FindTest, AccentedLettersInPatternsInEitherEncodingAndCase)
{
    tree.file("work/Pl\xc3\xa4ne.txt");
    std::vector<Found> plaene{{"PL\x8eNE.TXT", 0x20}};
    for (const char *pattern : {"C:\\WORK\\pl\xc3\xa4*.*", "C:\\WORK\\PL\xc3\x84NE.TXT",
                                "C:\\WORK\\PL\x8e*.T?T", "C:\\WORK\\pl\x84ne.txt"})
        EXPECT_EQ(find_all(pattern, 0), plaene) << pattern;
}

TEST_F(FindTest, MaskZeroGivesOrdinaryFilesOnly)
{
    // Read-only files come along; directories, hidden and system entries do not.
    // The order is that of the DOS names' bytes, as the file list is sorted ("README" after
    // "NOTES.ZIP", though the host name "README" comes before "link.zip").
    std::vector<Found> expected = {
        {"ARCHIVE.ZIP", 0x20},  {"LINK.ZIP", 0x20},  {"LOCKED.TXT", geteuid() == 0 ? 0x20 : 0x21},
        {"MYLONG~1.TEX", 0x20}, {"NOTES.ZIP", 0x20}, {"README", 0x20}};
    EXPECT_EQ(find_all("C:\\WORK\\*.*", 0), expected);
}

TEST_F(FindTest, MaskDirectoryAddsDirectoriesAndFollowsLinks)
{
    std::vector<Found> expected = {
        {"ARCHIVE.ZIP", 0x20},  {"LINK.ZIP", 0x20},
        {"LINKDIR", 0x10},      {"LOCKED.TXT", geteuid() == 0 ? 0x20 : 0x21},
        {"MYLONG~1.TEX", 0x20}, {"NOTES.ZIP", 0x20},
        {"OLD.DIR", 0x10},      {"README", 0x20},
        {"SUB", 0x10}};
    EXPECT_EQ(find_all("C:\\WORK\\*.*", 0x10), expected);
}

TEST_F(FindTest, HiddenAndSystemOnlyWhenAsked)
{
    std::vector<Found> all = find_all("C:\\WORK\\*.*", 0x16);
    auto has = [&](const Found &f) { return std::find(all.begin(), all.end(), f) != all.end(); };
    EXPECT_TRUE(has({"GIT~1", 0x12}));        // ".git": hidden directory
    EXPECT_TRUE(has({"HIDDEN~1.ZIP", 0x22})); // ".hidden.zip": hidden file
    EXPECT_TRUE(has({"PIPE", 0x04}));         // fifo: system
    EXPECT_TRUE(has({"DANGLING", 0x04}));     // a link leading nowhere: system
    EXPECT_EQ(all.size(), 13u);
    EXPECT_EQ(find_all("C:\\WORK\\*.*", 0x02).size(), 7u); // the files and the hidden file
    EXPECT_EQ(find_all("C:\\WORK\\*.*", 0x04).size(), 8u); // the files, the fifo and the link
}

TEST_F(FindTest, ReadOnlyBitForAnOrdinaryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "covered by MaskZeroGivesOrdinaryFilesOnly";
    // As root every file is writable; look as an ordinary user would.
    ASSERT_EQ(seteuid(65534), 0);
    std::vector<Found> files = find_all("C:\\WORK\\*.TXT", 0);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(files, (std::vector<Found>{{"LOCKED.TXT", 0x21}}));
    std::vector<Found> zips;
    ASSERT_EQ(seteuid(65534), 0);
    zips = find_all("C:\\WORK\\NOTES.ZIP", 0);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(zips, (std::vector<Found>{{"NOTES.ZIP", 0x21}})); // owned by root, 0644
    chmod(tree.path("work/notes.zip").c_str(), 0666);
    ASSERT_EQ(seteuid(65534), 0);
    zips = find_all("C:\\WORK\\NOTES.ZIP", 0);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(zips, (std::vector<Found>{{"NOTES.ZIP", 0x20}}));
}

TEST_F(FindTest, EntryRemovedDuringASearchIsPassedOver)
{
    DosFind f;
    ASSERT_EQ(dos_find_first("C:\\WORK\\*.ZIP", 0, &f), 0);
    EXPECT_STREQ(f.found.name, "ARCHIVE.ZIP");
    ASSERT_EQ(unlink(tree.path("work/link.zip").c_str()), 0);
    ASSERT_EQ(dos_find_next(&f), 0);
    EXPECT_STREQ(f.found.name, "NOTES.ZIP");
    EXPECT_NE(dos_find_next(&f), 0);
}

TEST_F(FindTest, ExactSearchKeepsOnlyThatAttribute)
{
    std::vector<Found> dirs;
    DosFind f;
    for (int rc = dos_find_first_exact("C:\\WORK\\*.*", 0x10, &f); rc == 0; rc = dos_find_next(&f))
        dirs.push_back({f.found.name, f.found.attr});
    EXPECT_EQ(dirs, (std::vector<Found>{{"LINKDIR", 0x10}, {"OLD.DIR", 0x10}, {"SUB", 0x10}}));
}

TEST_F(FindTest, SizeOfFoundFile)
{
    DosFind f;
    ASSERT_EQ(dos_find_first("C:\\WORK\\NOTES.ZIP", 0, &f), 0);
    EXPECT_EQ(f.found.size, 5u);
    EXPECT_NE(dos_find_next(&f), 0);
}

} // namespace
