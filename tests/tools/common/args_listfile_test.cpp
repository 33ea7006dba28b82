// List files as Kelva writes them and users type them, the walk over the words of a
// command line, and finding the archive a base name stands for.
#include "tools/common/args_common.h"
#include "tools/common/listfile_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

struct ListCase {
    const char *name;
    const char *text;
    size_t length; // 0: strlen
    std::vector<std::string> names;
};

class ListFileParse : public testing::TestWithParam<ListCase>
{
};

TEST_P(ListFileParse, GivesTheNames)
{
    const ListCase &c = GetParam();
    std::vector<std::string> names;
    listfile_parse(c.text, c.length ? c.length : strlen(c.text), &names);
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Lines, ListFileParse,
                         testing::Values(
                             // Kelva's own form: 14 bytes padded with blanks, CR LF.
                             ListCase{"kelva_lines",
                                      "NOTES.TXT     \r\nMYLONG~1.TEX  \r\nABCDEFGH.XYZ  \r\n",
                                      0,
                                      {"NOTES.TXT", "MYLONG~1.TEX", "ABCDEFGH.XYZ"}},
                             ListCase{"empty", "", 0, {}},
                             // Plain LF lines, blank lines, tabs and a missing last line end.
                             ListCase{"plain_lines",
                                      "a.txt\n\n  \t\nsub/b c.txt\t\nlast",
                                      0,
                                      {"a.txt", "sub/b c.txt", "last"}},
                             // 0x1A ends the text, as in DOS text mode.
                             ListCase{"ctrl_z_ends", "ONE.TXT\r\n\x1aTWO.TXT\r\n", 0, {"ONE.TXT"}},
                             // Names may hold '$' and other DOS characters.
                             ListCase{"dollar_signs", "KVTEMP.$$$    \r\n", 0, {"KVTEMP.$$$"}}),
                         [](const testing::TestParamInfo<ListCase> &param) {
                             return std::string(param.param.name);
                         });

class FindArchive : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kelva-args-XXXXXX";
        dir = mkdtemp(pattern);
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    static void touch(const char *name) { fclose(fopen(name, "w")); }
    fs::path dir, old;
};

TEST_F(FindArchive, FindsAnyCaseAndPrefersTheExactSpelling)
{
    std::string path;
    touch("MyFiles.Zip");
    EXPECT_EQ(args_find_archive("MYFILES", &path), ARGS_ARCHIVE_FOUND);
    EXPECT_EQ(path, "MyFiles.Zip");
    touch("MYFILES.ZIP");
    EXPECT_EQ(args_find_archive("MYFILES", &path), ARGS_ARCHIVE_FOUND);
    EXPECT_EQ(path, "MYFILES.ZIP");
    EXPECT_EQ(args_find_archive("myfiles.zip", &path), ARGS_ARCHIVE_FOUND);
}

TEST_F(FindArchive, FindsAnAliasOfALongName)
{
    touch("my long archive.zip");
    std::string path;
    EXPECT_EQ(args_find_archive("MYLONG~1", &path), ARGS_ARCHIVE_FOUND);
    EXPECT_EQ(path, "my long archive.zip");
}

TEST_F(FindArchive, NewArchivesGetZipAppended)
{
    std::string path;
    EXPECT_EQ(args_find_archive("NEWONE", &path), ARGS_ARCHIVE_NEW);
    EXPECT_EQ(path, "NEWONE.zip");
    EXPECT_EQ(args_find_archive("given.ZIP", &path), ARGS_ARCHIVE_NEW);
    EXPECT_EQ(path, "given.ZIP");
    fs::create_directory("sub");
    EXPECT_EQ(args_find_archive("sub/inner", &path), ARGS_ARCHIVE_NEW);
    EXPECT_EQ(path, "sub/inner.zip");
    fs::create_directory("dir.zip");
    EXPECT_EQ(args_find_archive("dir", &path), ARGS_ARCHIVE_BAD);
    EXPECT_EQ(args_find_archive("", &path), ARGS_ARCHIVE_BAD);
}

// A list file named on a command line: as named when it is a regular file, else through
// the DOS names of the current directory.
using ListFileNamed = FindArchive;

TEST_F(ListFileNamed, ReadsTheFileAsNamedElseTheOneOfThatDosName)
{
    auto write = [](const char *name, const char *text) {
        FILE *f = fopen(name, "w");
        fputs(text, f);
        fclose(f);
    };
    write("plain.lst", "A\n");
    write("my long list.txt", "B\n");
    write("LISTS", "C\n");
    fs::create_directory("lists"); // no list file: the entry whose DOS name it is counts
    fs::create_directory("sub");
    struct Case {
        const char *name;
        bool read;
        std::vector<std::string> names;
    };
    for (const Case &c : {Case{"plain.lst", true, {"A"}}, Case{"MYLONG~1.TXT", true, {"B"}},
                          Case{"mylong~1.txt", true, {"B"}}, Case{"lists", true, {"C"}},
                          Case{"missing", false, {}}, Case{"../MYLONG~1.TXT", false, {}}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        errno = 0;
        EXPECT_EQ(listfile_read_named(c.name, &names), c.read);
        EXPECT_EQ(names, c.names);
        if (!c.read) {
            EXPECT_EQ(errno, ENOENT);
        }
    }
}

// Every archiver walks its words alike: "--" ends the switches and is never returned,
// help and version count only before it, "-" alone is a name, and a switch may take the
// next word whatever it is (a "--" taken so ends nothing).
TEST(ArgsNext, SortsTheWordsAndEndsTheSwitchesAtTheFirstDashDash)
{
    const char *words[] = {"prog", "-a",   "-",  "--version", "-x",
                           "--",   "NAME", "--", "-h",        "--help"};
    ArgsCursor cursor{int(std::size(words)), const_cast<char **>(words)};
    std::vector<std::pair<ArgsWord, std::string>> seen;
    ArgsWord kind;
    const char *word;
    while (args_next(&cursor, &kind, &word)) {
        seen.push_back({kind, word});
        if (strcmp(word, "-x") == 0)
            seen.push_back({ArgsWord::option, std::string("value ") + args_next_value(&cursor)});
    }
    const std::vector<std::pair<ArgsWord, std::string>> expected = {
        {ArgsWord::option, "-a"}, {ArgsWord::name, "-"},          {ArgsWord::version, "--version"},
        {ArgsWord::option, "-x"}, {ArgsWord::option, "value --"}, {ArgsWord::name, "NAME"},
        {ArgsWord::name, "-h"},   {ArgsWord::name, "--help"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(args_next_value(&cursor), nullptr);
}
