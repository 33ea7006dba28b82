// List files as Kelva writes them and users type them, and finding the archive a base
// name stands for.
#include "tools/common/args_common.h"
#include "tools/common/listfile_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    EXPECT_EQ(args_find_archive("MYFILES", &path), ArgsArchive::found);
    EXPECT_EQ(path, "MyFiles.Zip");
    touch("MYFILES.ZIP");
    EXPECT_EQ(args_find_archive("MYFILES", &path), ArgsArchive::found);
    EXPECT_EQ(path, "MYFILES.ZIP");
    EXPECT_EQ(args_find_archive("myfiles.zip", &path), ArgsArchive::found);
}

TEST_F(FindArchive, FindsAnAliasOfALongName)
{
    touch("my long archive.zip");
    std::string path;
    EXPECT_EQ(args_find_archive("MYLONG~1", &path), ArgsArchive::found);
    EXPECT_EQ(path, "my long archive.zip");
}

TEST_F(FindArchive, NewArchivesGetZipAppended)
{
    std::string path;
    EXPECT_EQ(args_find_archive("NEWONE", &path), ArgsArchive::new_archive);
    EXPECT_EQ(path, "NEWONE.zip");
    EXPECT_EQ(args_find_archive("given.ZIP", &path), ArgsArchive::new_archive);
    EXPECT_EQ(path, "given.ZIP");
    fs::create_directory("sub");
    EXPECT_EQ(args_find_archive("sub/inner", &path), ArgsArchive::new_archive);
    EXPECT_EQ(path, "sub/inner.zip");
    fs::create_directory("dir.zip");
    EXPECT_EQ(args_find_archive("dir", &path), ArgsArchive::bad);
    EXPECT_EQ(args_find_archive("", &path), ArgsArchive::bad);
}
