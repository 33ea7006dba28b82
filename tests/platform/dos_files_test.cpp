// Files by DOS name: existence, delete, and text mode (CR LF, 0x1A), never through a
// symbolic link and never writing through a handle that failed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include "tests/platform/dos_fixture.h"
#include "platform/dos.h"

namespace
{

class FilesTest : public ::testing::Test
{
protected:
    TempTree tree;
    void SetUp() override { install_tree_as_c(tree); }
};

TEST_F(FilesTest, ExistsAndDeleteGoThroughDosNames)
{
    tree.file("notes.zip");
    tree.file("my long notes.text");
    tree.dir("sub");
    tree.file("target.txt", "keep");
    tree.link("target.txt", "link.txt");

    EXPECT_TRUE(dos_file_exists("NOTES.ZIP"));
    EXPECT_TRUE(dos_file_exists("notes.zip"));
    EXPECT_TRUE(dos_file_exists("C:\\MYLONG~1.TEX"));
    EXPECT_FALSE(dos_file_exists("NOPE.ZIP"));
    EXPECT_FALSE(dos_file_exists("my long notes.text")); // only DOS names are names here

    EXPECT_EQ(dos_delete("MYLONG~1.TEX"), 0);
    EXPECT_FALSE(tree.exists("my long notes.text"));
    EXPECT_NE(dos_delete("MYLONG~1.TEX"), 0);
    EXPECT_NE(dos_delete("SUB"), 0); // directories are not deleted
    EXPECT_TRUE(tree.exists("sub"));
    EXPECT_EQ(dos_delete("LINK.TXT"), 0); // the link goes, its target stays
    EXPECT_FALSE(tree.exists("link.txt"));
    EXPECT_EQ(tree.read("target.txt"), "keep");
}

TEST_F(FilesTest, TextWriteTurnsLineFeedsIntoCrLf)
{
    DosTextFile *f = dos_text_create("KVTEMP.$$$");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_text_write(f, "README        \n", 15), 0);
    EXPECT_EQ(dos_text_write(f, "A\nB", 3), 0);
    EXPECT_EQ(dos_text_close(f), 0);
    EXPECT_EQ(tree.read("KVTEMP.$$$"), "README        \r\nA\r\nB");

    // Created anew: an existing file under any spelling of the name is truncated.
    f = dos_text_create("kvtemp.$$$");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_text_close(f), 0);
    EXPECT_EQ(tree.read("KVTEMP.$$$"), "");
    EXPECT_FALSE(tree.exists("kvtemp.$$$"));
}

TEST_F(FilesTest, TextReadTurnsCrLfIntoLineFeedAndStopsAtCtrlZ)
{
    tree.file("LIST.TXT", "one\r\ntwo\n\x1Athree\r\nlonger line\rx\r\n");
    DosTextFile *f = dos_text_open("list.txt");
    ASSERT_NE(f, nullptr);
    char buf[8];
    ASSERT_NE(dos_text_gets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "one\n");
    ASSERT_NE(dos_text_gets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "two\n");
    EXPECT_EQ(dos_text_gets(buf, sizeof buf, f), nullptr); // 0x1A ends the read
    EXPECT_FALSE(dos_text_eof(f));
    dos_text_skip(f);
    ASSERT_NE(dos_text_gets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "three\n");
    ASSERT_NE(dos_text_gets(buf, sizeof buf, f), nullptr); // a long line comes in pieces
    EXPECT_STREQ(buf, "longer ");
    ASSERT_NE(dos_text_gets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "line\rx\n"); // a lone CR stays
    EXPECT_EQ(dos_text_gets(buf, sizeof buf, f), nullptr);
    EXPECT_TRUE(dos_text_eof(f));
    EXPECT_EQ(dos_text_close(f), 0);
}

TEST_F(FilesTest, LinkInPlaceOfTheFileIsAnErrorNotARedirection)
{
    tree.file("secret", "precious");
    tree.link(tree.path("secret"), "kvtemp.$$$");
    EXPECT_EQ(dos_text_create("KVTEMP.$$$"), nullptr);
    EXPECT_EQ(dos_text_open("KVTEMP.$$$"), nullptr);
    EXPECT_EQ(tree.read("secret"), "precious");
    tree.link(tree.path("nowhere"), "DANGLE.$$$");
    EXPECT_EQ(dos_text_create("DANGLE.$$$"), nullptr);
    EXPECT_FALSE(tree.exists("nowhere"));
}

TEST_F(FilesTest, OnlyRegularFilesAreOpened)
{
    ASSERT_EQ(mkfifo(tree.path("kvtemp.$$$").c_str(), 0644), 0);
    EXPECT_EQ(dos_text_create("KVTEMP.$$$"), nullptr); // no reader: must not block
    EXPECT_EQ(dos_text_open("KVTEMP.$$$"), nullptr);
    tree.dir("LIST.DIR");
    EXPECT_EQ(dos_text_create("LIST.DIR"), nullptr);
    EXPECT_EQ(dos_text_open("MISSING.TXT"), nullptr);
}

TEST_F(FilesTest, NothingIsWrittenThroughAFailedHandle)
{
    // A file size limit makes the writes fail part way.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DosTextFile *f = dos_text_create("KVTEMP.$$$");
    ASSERT_NE(f, nullptr);
    std::string big(20000, 'x');
    int first = dos_text_write(f, big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(dos_text_write(f, "more\n", 5), -1);
    EXPECT_NE(dos_text_close(f), 0);
    EXPECT_LE(tree.read("KVTEMP.$$$").size(), 100u);
}

} // namespace
