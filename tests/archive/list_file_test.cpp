// The selection list file, byte for byte: 16-byte lines of the marked names, the marks
// cleared afterwards, an empty file for no mark, a leftover file truncated, and the
// failures (a link or a directory in its place, a write that does not reach the disk).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "archive/list_file.h"
#include "../browser/browser_fixtures.h"

namespace {

class ListFile : public ::testing::Test {
protected:
    TempTree tree;
    TestFiles files;

    void SetUp() override { install_drive_c(tree); }

    // The one host file whose name is KVTEMP.$$$ in any case, or "" when none.
    std::string host_file() const
    {
        std::string found;
        for (const auto &entry : std::filesystem::directory_iterator(tree.root)) {
            std::string name = entry.path().filename().string();
            std::string upper = name;
            for (char &ch : upper)
                ch = (char)toupper((unsigned char)ch);
            if (upper == "KVTEMP.$$$")
                found = entry.path().string();
        }
        return found;
    }
    std::string content() const
    {
        std::ifstream in(host_file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void mark(int i) { files.storage[i].text[MARK_BYTE] = MARK; }
};

TEST_F(ListFile, ThreeMarkedNamesGiveThreeLinesOf16Bytes)
{
    for (const char *name : {"ALPHA", "BRAVO.TXT", "CHARL", "DELTA", "ECHOS"})
        files.add(name);
    mark(0);
    mark(2);
    mark(4);
    EXPECT_EQ(write_list_file(files.list, files.count), 3);
    std::string expected = "ALPHA         \r\nCHARL         \r\nECHOS         \r\n";
    ASSERT_EQ(expected.size(), 48u);
    EXPECT_EQ(content(), expected);
    EXPECT_EQ(files.marks(), 0);
    // The entries keep their text otherwise.
    EXPECT_STREQ(files.storage[2].text, "CHARL         \n");
}

TEST_F(ListFile, ATwelveCharacterNameIsFollowedByTwoBlanks)
{
    files.add("ABCDEFGH.ZIP");
    mark(0);
    EXPECT_EQ(write_list_file(files.list, files.count), 1);
    EXPECT_EQ(content(), "ABCDEFGH.ZIP  \r\n");
}

TEST_F(ListFile, NoMarkGivesAnEmptyFileAndZero)
{
    files.numbered(4);
    EXPECT_EQ(write_list_file(files.list, files.count), 0);
    ASSERT_NE(host_file(), "");
    EXPECT_EQ(content(), "");
}

TEST_F(ListFile, OnlyEntriesMarkedWith0x11Count)
{
    files.numbered(3);
    files.storage[0].text[MARK_BYTE] = 'X';
    mark(1);
    EXPECT_EQ(write_list_file(files.list, files.count), 1);
    EXPECT_EQ(content(), "F02           \r\n");
}

TEST_F(ListFile, ALeftoverFileIsTruncated)
{
    tree.file("KVTEMP.$$$", std::string(500, 'z'));
    files.numbered(2);
    mark(1);
    EXPECT_EQ(write_list_file(files.list, files.count), 1);
    EXPECT_EQ(content(), "F02           \r\n");
}

TEST_F(ListFile, ASymbolicLinkInItsPlaceIsNotFollowed)
{
    tree.file("target.txt", "keep me");
    ASSERT_EQ(symlink(tree.path("target.txt").c_str(), tree.path("KVTEMP.$$$").c_str()), 0);
    files.numbered(2);
    mark(0);
    EXPECT_EQ(write_list_file(files.list, files.count), LIST_FILE_FAILED);
    std::ifstream in(tree.path("target.txt"));
    std::string target((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(target, "keep me");
    EXPECT_TRUE(files.marked(0)); // nothing was handed on
}

TEST_F(ListFile, ADirectoryInItsPlaceFails)
{
    tree.dir("KVTEMP.$$$");
    files.numbered(1);
    mark(0);
    EXPECT_EQ(write_list_file(files.list, files.count), LIST_FILE_FAILED);
}

TEST_F(ListFile, AReadOnlyDirectoryFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    chmod(tree.root.c_str(), 0555);
    files.numbered(1);
    mark(0);
    EXPECT_EQ(write_list_file(files.list, files.count), LIST_FILE_FAILED);
    chmod(tree.root.c_str(), 0755);
    EXPECT_EQ(host_file(), "");
}

// A disk that fills up part-way: the file size limit stops the writes after 20 bytes.
TEST_F(ListFile, AWriteThatFailsPartWayLeavesNoList)
{
    files.numbered(3);
    mark(0);
    mark(1);
    mark(2);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = 20;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int result = write_list_file(files.list, files.count);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, LIST_FILE_FAILED);
    EXPECT_EQ(host_file(), "") << "a partial list must not be left for an archiver";
    EXPECT_EQ(files.marks(), 3);
}

} // namespace
