// Directory and file scanning: which sub-directories and files a scan stores, the
// first page painted into the sub-directory window, the FileEntry bytes, the sort
// order, making a browse path current, and the 399-name limit.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/platform/dos_fixture.h"
#include "browser/lists.h"
#include "platform/dos.h"
#include "testkit/test_backend.h"
#include "screen/screen.h"

namespace
{

// Builds small host directory trees, runs the directory and file scans over them as DOS drives,
// and compares the stored names, counts, truncation flag and painted cells with what DOS naming
// predicts. The fixture owns the tree, both lists and the window, and the tests work through that
// shared state. A test first creates its entries, then installs the tree, then scans. Several
// scans in one test reuse the same list, so later checks also show that old contents are replaced.
std::vector<std::string> dir_names(DirList dirs)
{
    std::vector<std::string> out;
    for (int i = 0; dirs[i]; i++)
        out.push_back(dirs[i]->name);
    return out;
}

// The length of 16 is explicit because an entry ends in a newline and a NUL: built as a plain C
// string, the copy would lose the last byte and the comparison could not check it.
std::vector<std::string> file_texts(FileList files)
{
    std::vector<std::string> out;
    for (int i = 0; files[i]; i++)
        out.push_back(std::string(files[i]->text, 16));
    return out;
}

// Both lists start zeroed, so they read as empty up to the first null entry even in a test that
// fills only one of them or neither.
class ScanTest : public ::testing::Test
{
protected:
    TempTree tree;
    DirList dirs = {};
    FileList files = {};
    WindowHandle window = nullptr;

    void SetUp() override
    {
        test_screen_begin();
        // Clearing comes before the window opens; done afterwards it would wipe the panel cells
        // whose attributes the tests compare.
        clear_screen(0x03);
        // The sub-directory window: interior screen rows 10-19, columns 2-16.
        window =
            open_window(PAGE_BORDERED, 9, 1, 15, 10, colours.panel_attr, colours.panel_title_attr);
    }
    // Runs after a failed ASSERT too, so entries a test left in the lists are still released.
    void TearDown() override
    {
        free_dir_list(dirs);
        free_file_list(files);
        wn_close(window);
    }
    void install() { install_tree_as_c(tree); }
};

TEST_F(ScanTest, RootKeepsOnlyPlainDirectoriesInDosNameOrder)
{
    tree.dir("work");
    tree.dir("Games");
    tree.dir("tools");
    tree.dir(".cache");
    tree.dir("OLD.DIR"); // an extension does not keep a directory out
    tree.file("README");
    tree.file("autoexec.bat");
    tree.link("tools", "bin");        // a link to a directory is a directory
    tree.link("nowhere", "dangling"); // a link leading nowhere is a system entry
    install();
    // Starts as true so that the check for false proves the scan writes the flag even when nothing
    // is cut.
    bool cut = true;
    EXPECT_EQ(scan_subdirs("C:\\*", dirs, window, &cut), 5);
    EXPECT_FALSE(cut);
    EXPECT_EQ(dir_names(dirs),
              (std::vector<std::string>{"BIN", "GAMES", "OLD.DIR", "TOOLS", "WORK"}));
    EXPECT_EQ(dirs[5], nullptr);
}

TEST_F(ScanTest, SubDirectoryListsEveryDirectoryButTheDotEntries)
{
    tree.dir("work/sub");
    tree.dir("work/OLD.DIR");
    tree.dir("work/.git");
    tree.dir("work/my long directory");
    tree.dir("work/conf.d");
    tree.dir("work/python3.11");
    tree.dir("work/my lib.d"); // an alias with an extension: MYLIB~1.D
    tree.file("work/notes.txt");
    install();
    EXPECT_EQ(scan_subdirs("C:\\WORK\\*", dirs, window), 6);
    EXPECT_EQ(dir_names(dirs), (std::vector<std::string>{"CONF.D", "MYLIB~1.D", "MYLONG~1",
                                                         "OLD.DIR", "PYTHON3.11", "SUB"}));
    // Entered like any other: the browse path with the dotted name and its pattern.
    EXPECT_EQ(scan_subdirs("C:\\WORK\\MYLIB~1.D\\*", dirs, window), 0);
    // Created after the install, yet the next scan of the same path goes from 0 to 1: a scan reads
    // the host directory when called, not a copy taken earlier.
    tree.dir("work/my lib.d/lib");
    EXPECT_EQ(scan_subdirs("C:\\WORK\\MYLIB~1.D\\*", dirs, window), 1);
    EXPECT_EQ(scan_files(files, "C:\\WORK\\CONF.D\\*.*"), 0);
}

// The directory search answers by DOS name, as the file list is sorted: host byte order
// would put MID and ZETA before _UNDER and the lower-case alpha and beta.
TEST_F(ScanTest, SubDirectoriesComeInDosNameOrder)
{
    // In capitals, as DOS shows the names, '_' (0x5F) comes after 'Z' (0x5A); in host bytes it
    // comes before 'a' (0x61), which is why the two orders differ.
    for (const char *n : {"MID", "ZETA", "_under", "alpha", "beta"})
        tree.dir(std::string("work/") + n);
    install();
    EXPECT_EQ(scan_subdirs("C:\\WORK\\*", dirs, window), 5);
    EXPECT_EQ(dir_names(dirs),
              (std::vector<std::string>{"ALPHA", "BETA", "MID", "ZETA", "_UNDER"}));
}

TEST_F(ScanTest, NoSubDirectoriesPaintsNothing)
{
    tree.dir("empty");
    tree.file("empty/file");
    install();
    std::string before = screen_dump();
    dirs[0] = (DirName *)malloc(sizeof(DirName)); // a list from before is released
    strcpy(dirs[0]->name, "OLD");
    EXPECT_EQ(scan_subdirs("C:\\EMPTY\\*", dirs, window), 0);
    EXPECT_EQ(dirs[0], nullptr);
    // A missing directory and a drive that is not set up give the same result as an empty
    // directory: a count of 0 and no painting.
    EXPECT_EQ(scan_subdirs("C:\\MISSING\\*", dirs, window), 0);
    EXPECT_EQ(scan_subdirs("Q:\\*", dirs, window), 0);
    EXPECT_EQ(screen_dump(), before);
}

TEST_F(ScanTest, TwelveSubDirectoriesPaintTenAndBarTheFirst)
{
    for (int i = 1; i <= 12; i++) {
        char name[16];
        snprintf(name, sizeof name, "D%02d", i);
        tree.dir(name);
    }
    install();
    // An ASSERT, because the next lines dereference entries 10 and 11, which are null if the scan
    // found fewer.
    ASSERT_EQ(scan_subdirs("C:\\*", dirs, window), 12);
    EXPECT_STREQ(dirs[10]->name, "D11");
    EXPECT_STREQ(dirs[11]->name, "D12");

    uint16_t bar = swap_attr(colours.panel_attr);
    // Row 0: the bar from interior column 1 to 13 (screen 3 to 15).
    EXPECT_EQ(screen_text(10, 3, 15), " D01         ");
    for (int col = 3; col <= 15; col++)
        EXPECT_EQ(screen_attr(10, col), bar) << col;
    EXPECT_EQ(screen_attr(10, 2), colours.panel_attr);
    EXPECT_EQ(screen_attr(10, 16), colours.panel_attr);
    // Rows 1 to 9: names from column 2 in the window's attribute.
    for (int row = 1; row < 10; row++) {
        char name[16];
        snprintf(name, sizeof name, "D%02d", row + 1);
        // The 15 interior cells are two blanks, three name characters and ten blanks.
        EXPECT_EQ(screen_text(10 + row, 2, 16), "  " + std::string(name) + "          ") << row;
        EXPECT_EQ(screen_attr(10 + row, 4), colours.panel_attr);
    }
}

TEST_F(ScanTest, FileEntriesByteForByte)
{
    tree.file("README");
    tree.file("abcdefgh.zip");
    tree.file("my long notes.text");
    tree.dir("sub");
    tree.file(".hidden");
    install();
    bool cut = true;
    EXPECT_EQ(scan_files(files, "C:\\*.*", &cut), 3);
    EXPECT_FALSE(cut);
    // Each text is the name padded to 14 characters, then the newline and NUL: "README" takes
    // eight blanks. The long name becomes an alias with its extension cut to three letters.
    EXPECT_EQ(file_texts(files), (std::vector<std::string>{std::string("ABCDEFGH.ZIP  \n\0", 16),
                                                           std::string("MYLONG~1.TEX  \n\0", 16),
                                                           std::string("README        \n\0", 16)}));
    EXPECT_EQ(files[3], nullptr);
}

TEST_F(ScanTest, PatternsSelectFiles)
{
    tree.dir("work");
    tree.file("work/notes.zip");
    tree.file("work/Backup.ZIP");
    tree.file("work/notes.txt");
    tree.file("work/archive.zip.old");
    install();
    EXPECT_EQ(scan_files(files, "C:\\WORK\\*.zip", nullptr), 2);
    EXPECT_EQ(scan_files(files, "C:\\WORK\\*.*", nullptr), 4);
    // A pattern without a path searches the DOS current directory. The root holds only the
    // directory WORK, so nothing matches until the change below, after which the same pattern
    // finds two.
    EXPECT_EQ(scan_files(files, "*.zip", nullptr), 0); // the current directory is C:\ .
    ASSERT_EQ(dos_chdir("WORK"), 0);
    EXPECT_EQ(scan_files(files, "*.zip", nullptr), 2);
    EXPECT_EQ(file_texts(files)[0].substr(0, 9), "BACKUP.ZI");
    // A scan that fails empties the list instead of leaving the two entries of the previous scan.
    EXPECT_EQ(scan_files(files, "C:\\NOWHERE\\*.*", nullptr), 0);
    EXPECT_EQ(files[0], nullptr);
}

TEST_F(ScanTest, SortOrdersByBytesShorterNameFirst)
{
    const char *names[] = {"B.ZIP", "AB1.ZIP", "ABC", "AB.ZIP", "A"};
    for (int i = 0; i < 5; i++) {
        // Allocated singly on the heap because TearDown releases whatever the list holds.
        files[i] = (FileEntry *)malloc(sizeof(FileEntry));
        ASSERT_TRUE(fill_file_entry(files[i], names[i], (int)strlen(names[i])));
    }
    sort_names(files, 5);
    std::vector<std::string> sorted;
    for (int i = 0; i < 5; i++)
        sorted.push_back(std::string(files[i]->text, strcspn(files[i]->text, " ")));
    // The byte after "AB" decides: '.' (0x2E), then '1' (0x31), then 'C' (0x43). "A" comes first
    // because its padding blank is below 'B'.
    EXPECT_EQ(sorted, (std::vector<std::string>{"A", "AB.ZIP", "AB1.ZIP", "ABC", "B.ZIP"}));
    EXPECT_EQ(std::string(files[0]->text, 16), std::string("A             \n\0", 16));
}

TEST(FileEntry, RefusesNamesThatDoNotFit)
{
    FileEntry e;
    memset(&e, 'x', sizeof e);
    EXPECT_FALSE(fill_file_entry(&e, "ABCDEFGHI.ZIP", 13));
    EXPECT_FALSE(fill_file_entry(&e, "", 0));
    // Still the fill byte, so a refused name leaves the start of the entry unwritten.
    EXPECT_EQ(e.text[0], 'x');
}

std::string process_cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

TEST_F(ScanTest, ChangeToPathMakesDriveAndDirectoryCurrent)
{
    tree.dir("c/work");
    tree.dir("d/a/b");
    ASSERT_EQ(chdir(tree.path("c/work").c_str()), 0);
    dos_init(test_drive_table({{'C', tree.path("c")}, {'D', tree.path("d")}}));
    char cwd[67];

    change_to_path("C:\\*.*");
    // Drives count from 0 for A, so C is 2 and D is 3.
    EXPECT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\");

    change_to_path("D:\\A\\B\\*.zip");
    EXPECT_EQ(dos_get_drive(), 3);
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "D:\\A\\B");
    EXPECT_EQ(process_cwd(), tree.path("d/a/b"));

    // Without a pattern at the end, the last part is itself the directory to enter; in the calls
    // above it was dropped as a pattern.
    change_to_path("C:\\WORK");
    EXPECT_EQ(dos_get_drive(), 2);
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\WORK");
    EXPECT_EQ(process_cwd(), tree.path("c/work"));

    // What cannot be made current stays as it was.
    change_to_path("C:\\GONE\\*.*");
    change_to_path("Q:\\*.*");
    change_to_path(("C:\\" + std::string(130, 'A')).c_str());
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\WORK");
}

TEST_F(ScanTest, MoreThan399NamesKeepTheFirst399AndSaySo)
{
    char name[16];
    for (int i = 0; i < 400; i++) {
        snprintf(name, sizeof name, "d%03d", i);
        tree.dir(std::string("many/") + name);
        snprintf(name, sizeof name, "f%03d.txt", i);
        tree.file(std::string("many/") + name);
    }
    install();
    bool cut = false;
    EXPECT_EQ(scan_subdirs("C:\\MANY\\*", dirs, window, &cut), 399);
    EXPECT_TRUE(cut);
    EXPECT_STREQ(dirs[398]->name, "D398");
    EXPECT_EQ(dirs[399], nullptr);
    // Reset because the directory scan left it true, which would hide a file scan that never sets
    // it.
    cut = false;
    EXPECT_EQ(scan_files(files, "C:\\MANY\\*.TXT", &cut), 399);
    EXPECT_TRUE(cut);
    EXPECT_EQ(files[399], nullptr);
    sort_names(files, 399);
    EXPECT_EQ(std::string(files[398]->text, 8), "F398.TXT");

    // Exactly 399 fit without a cut.
    ASSERT_EQ(unlink(tree.path("many/f399.txt").c_str()), 0);
    // The flag is still true from the previous file scan, so false afterwards shows that a
    // complete scan clears it.
    EXPECT_EQ(scan_files(files, "C:\\MANY\\*.TXT", &cut), 399);
    EXPECT_FALSE(cut);
}

} // namespace
