// The selection list file, byte for byte: 16-byte lines of the marked names, the marks
// cleared afterwards, an empty file for no mark, a leftover file truncated, and the
// failures (a link or a directory in its place, a write that does not reach the disk).
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "archive/list_file.h"
#include "tests/browser/browser_fixtures.h"

namespace
{

class ListFile : public ::testing::Test
{
protected:
    TempTree tree;
    TestFiles files;

    void SetUp() override { install_drive_c(tree); }
    void TearDown() override { release_list_file(); }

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

// Whatever already holds the name, in either spelling, is the user's (or a stranger's):
// nothing is written into it, it is not removed, and nothing is handed on.
TEST_F(ListFile, ANameAlreadyTakenIsLeftAloneAndNothingIsWritten)
{
    tree.file("target.txt", "keep me");
    const struct {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"own file", [&] { tree.file("KVTEMP.$$$", std::string(500, 'z')); }},
        {"lower-case file", [&] { tree.file("kvtemp.$$$", "zz"); }},
        {"link",
         [&] {
             ASSERT_EQ(symlink(tree.path("target.txt").c_str(), tree.path("KVTEMP.$$$").c_str()),
                       0);
         }},
        {"directory", [&] { tree.dir("KVTEMP.$$$"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::string before = host_file();
        struct stat st_before;
        ASSERT_EQ(lstat(before.c_str(), &st_before), 0);
        files.count = 0;
        files.numbered(2);
        mark(0);
        EXPECT_EQ(write_list_file(files.list, files.count), LIST_FILE_TAKEN);
        EXPECT_TRUE(files.marked(0)); // nothing was handed on
        release_list_file();
        struct stat st_after;
        ASSERT_EQ(lstat(before.c_str(), &st_after), 0) << "removed";
        EXPECT_EQ(st_after.st_ino, st_before.st_ino);
        EXPECT_EQ(st_after.st_size, st_before.st_size);
        EXPECT_EQ(st_after.st_mode, st_before.st_mode);
        std::filesystem::remove_all(before);
    }
    std::ifstream in(tree.path("target.txt"));
    std::string target((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(target, "keep me");
}

TEST_F(ListFile, TheFileCreatedIsPrivateAndGoesOnRelease)
{
    files.numbered(1);
    mark(0);
    ASSERT_EQ(write_list_file(files.list, files.count), 1);
    struct stat st;
    ASSERT_EQ(lstat(host_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(list_file_still_ours());
    release_list_file();
    EXPECT_EQ(host_file(), "");
    release_list_file(); // without a claim: nothing
}

// Someone swaps the file while the menus are up: the new one is neither written nor
// removed.
TEST_F(ListFile, AFileThatTookThePlaceOfOursIsNeitherWrittenNorRemoved)
{
    ASSERT_EQ(claim_list_file(), 0);
    std::string ours = host_file();
    ASSERT_EQ(rename(ours.c_str(), tree.path("moved").c_str()), 0);
    tree.file("KVTEMP.$$$", "planted");
    EXPECT_FALSE(list_file_still_ours());
    files.numbered(1);
    mark(0);
    EXPECT_EQ(write_list_file(files.list, files.count), LIST_FILE_FAILED);
    release_list_file();
    EXPECT_EQ(content(), "planted");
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
