// Drives: the default table, the current drive and one current directory per drive,
// select-disk and its count, get-current-directory in DOS form, change directory,
// and the floppy probe's three outcomes.
#include <gtest/gtest.h>

#include <climits>

#include "tests/platform/dos_fixture.h"
#include "platform/dos.h"

namespace
{

std::string process_cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

std::string dos_cwd()
{
    char buf[67];
    return dos_get_cwd(buf, sizeof buf) == 0 ? buf : "<failed>";
}

TEST(DriveTable, DefaultFromHomeAndMountPoints)
{
    TempTree tree;
    tree.dir("home/user");
    DriveTable t =
        default_drive_table(tree.path("home/user").c_str(),
                            {"/run/media/user/usb", "/media/cdrom", "/mnt/backup", "/media/cdrom"});
    EXPECT_EQ(t.count, 26);
    EXPECT_EQ(t.host[0], "");
    EXPECT_EQ(t.host[1], "");
    EXPECT_EQ(t.host[2], "/");
    EXPECT_EQ(t.host[3], tree.path("home/user"));
    EXPECT_EQ(t.host[4], "/media/cdrom"); // sorted, each once
    EXPECT_EQ(t.host[5], "/mnt/backup");
    EXPECT_EQ(t.host[6], "/run/media/user/usb");
    for (int d = 7; d < 26; d++)
        EXPECT_EQ(t.host[d], "") << (char)('A' + d);

    // A home that is the root, missing or not a directory leaves D: unmapped.
    tree.file("notadir");
    for (const char *home : {"/", "", "/nonexistent/home", "relative/home"})
        EXPECT_EQ(default_drive_table(home, {}).host[3], "") << home;
    EXPECT_EQ(default_drive_table(tree.path("notadir").c_str(), {}).host[3], "");
    EXPECT_EQ(default_drive_table(nullptr, {"/mnt/x"}).host[4], "/mnt/x");
}

TEST(DriveTable, SystemTableMapsTheRootAsC)
{
    DriveTable t = system_drive_table();
    EXPECT_EQ(t.count, 26);
    EXPECT_EQ(t.host[2], "/");
    EXPECT_EQ(t.host[0], "");
}

TEST(Drives, CurrentDriveHoldsTheWorkingDirectoryWithTheLongestRoot)
{
    TempTree tree;
    tree.dir("c/home/work");
    tree.dir("c/homework");
    DriveTable t = test_drive_table({{'C', tree.path("c")}, {'D', tree.path("c/home")}});

    ASSERT_EQ(chdir(tree.path("c/home/work").c_str()), 0);
    dos_init(t);
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(dos_cwd(), "D:\\WORK");

    ASSERT_EQ(chdir(tree.path("c/homework").c_str()), 0); // a prefix by bytes, not by components
    dos_init(t);
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(dos_cwd(), "C:\\HOMEWORK");

    // A working directory on no drive: the first mapped drive's root.
    ASSERT_EQ(chdir("/"), 0);
    dos_init(t);
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(dos_cwd(), "C:\\");
    EXPECT_EQ(process_cwd(), tree.path("c"));
}

TEST(Drives, EachDriveKeepsItsOwnCurrentDirectory)
{
    TempTree tree;
    tree.dir("c/work/sub");
    tree.dir("d/projects");
    ASSERT_EQ(chdir(tree.path("c").c_str()), 0);
    dos_init(test_drive_table({{'C', tree.path("c")}, {'D', tree.path("d")}}));
    EXPECT_EQ(dos_cwd(), "C:\\");

    EXPECT_EQ(dos_chdir("WORK\\SUB"), 0);
    EXPECT_EQ(dos_cwd(), "C:\\WORK\\SUB");
    EXPECT_EQ(process_cwd(), tree.path("c/work/sub"));

    // Another drive's directory changes; the current drive and process stay.
    EXPECT_EQ(dos_chdir("D:\\PROJECTS"), 0);
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(dos_cwd(), "C:\\WORK\\SUB");
    EXPECT_EQ(process_cwd(), tree.path("c/work/sub"));

    EXPECT_EQ(dos_set_drive(3), 26);
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(dos_cwd(), "D:\\PROJECTS");
    EXPECT_EQ(process_cwd(), tree.path("d/projects"));

    dos_set_drive(2);
    EXPECT_EQ(dos_cwd(), "C:\\WORK\\SUB");
    EXPECT_EQ(process_cwd(), tree.path("c/work/sub"));

    EXPECT_EQ(dos_chdir(".."), 0);
    EXPECT_EQ(dos_cwd(), "C:\\WORK");
    EXPECT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(dos_cwd(), "C:\\");

    // Failures leave everything as it was.
    EXPECT_NE(dos_chdir("NOWHERE"), 0);
    tree.file("c/plain.txt");
    EXPECT_NE(dos_chdir("C:\\PLAIN.TXT"), 0);
    EXPECT_NE(dos_chdir("E:\\"), 0);
    EXPECT_EQ(dos_cwd(), "C:\\");
    EXPECT_EQ(process_cwd(), tree.path("c"));
}

TEST(Drives, SelectDiskReportsTheCountAndIgnoresUnmappedLetters)
{
    TempTree tree;
    ASSERT_EQ(chdir(tree.root.c_str()), 0);
    dos_init(test_drive_table({{'C', tree.root}}, 5)); // LASTDRIVE=E
    EXPECT_EQ(dos_set_drive(2), 5);
    EXPECT_EQ(dos_set_drive(3), 5); // D: exists by count but maps nothing
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_FALSE(dos_drive_mapped(3));
    EXPECT_EQ(dos_set_drive(25), 5);
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_TRUE(dos_drive_mapped(2));
}

TEST(Drives, SelectingADriveWhoseDirectoryWentAwayFallsBackToItsRoot)
{
    TempTree tree;
    tree.dir("c");
    tree.dir("d/gone");
    ASSERT_EQ(chdir(tree.path("c").c_str()), 0);
    dos_init(test_drive_table({{'C', tree.path("c")}, {'D', tree.path("d")}}));
    ASSERT_EQ(dos_chdir("D:\\GONE"), 0);
    ASSERT_EQ(rmdir(tree.path("d/gone").c_str()), 0);
    dos_set_drive(3);
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(dos_cwd(), "D:\\");
}

TEST(Drives, CurrentDirectoryThatDoesNotFitIsRefused)
{
    TempTree tree;
    std::string deep = "c";
    for (int i = 0; i < 8; i++)
        deep += "/dir" + std::to_string(i) + "abcd";
    tree.dir(deep); // C:\DIR0ABCD\...\DIR7ABCD: 2 + 8 * 9 = 74 characters
    ASSERT_EQ(chdir(tree.path(deep).c_str()), 0);
    dos_init(test_drive_table({{'C', tree.path("c")}}));
    char small[67];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(dos_get_cwd(small, sizeof small), -1);
    EXPECT_EQ(small[0], 'x'); // nothing written, nothing cut
    char big[80];
    ASSERT_EQ(dos_get_cwd(big, sizeof big), 0);
    EXPECT_EQ(strlen(big), 74u);
}

TEST(Drives, FloppyProbeAnswersThreeWays)
{
    TempTree tree;
    tree.dir("disk");
    ASSERT_EQ(chdir(tree.root.c_str()), 0);
    dos_init(test_drive_table({{'C', tree.root}}));
    EXPECT_EQ(dos_floppy_probe(0), 1); // no such drive
    EXPECT_EQ(dos_floppy_probe(1), 1);

    dos_init(test_drive_table(
        {{'A', tree.path("disk")}, {'B', tree.path("no-disk")}, {'C', tree.root}}));
    EXPECT_EQ(dos_floppy_probe(0), 0);    // readable
    EXPECT_EQ(dos_floppy_probe(1), 0x80); // mapped, nothing readable there
    EXPECT_EQ(dos_get_drive(), 2);        // probing selects nothing
}

} // namespace

// The program directory is bound at start-up: a directory made later that takes its 8.3
// alias ("my kelv a" sorts before "my kelva" and becomes MYKELV~1) does not stand in for
// it, neither for the programs started from it nor as the start directory.
TEST(Drives, ThePinnedDirectoryKeepsLeadingWhereItLedAtStart)
{
    TempTree tree;
    tree.dir("my kelva");
    tree.file("my kelva/pkzip.exe", "real");
    ASSERT_EQ(chdir(tree.path("my kelva").c_str()), 0);
    dos_init(test_drive_table({{'C', tree.root}}));
    ASSERT_EQ(dos_pin_current_dir(), 0);
    char cwd[67];
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\MYKELV~1");

    tree.dir("my kelv a");
    tree.file("my kelv a/pkzip.exe", "planted");
    std::string host;
    ASSERT_TRUE(dos_to_host("C:\\MYKELV~1\\pkzip.exe", &host));
    EXPECT_EQ(host, tree.path("my kelva/pkzip.exe"));
    ASSERT_TRUE(dos_to_host("c:\\mykelv~1", &host));
    EXPECT_EQ(host, tree.path("my kelva"));
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\MYKELV~1");

    // Elsewhere the names are read as they are now: the newcomer holds MYKELV~1 there.
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    ASSERT_TRUE(dos_to_host("MYKELV~2\\pkzip.exe", &host));
    EXPECT_EQ(host, tree.path("my kelva/pkzip.exe"));
    // Back into the pinned directory: its pinned form again.
    ASSERT_EQ(dos_chdir("C:\\MYKELV~1"), 0);
    ASSERT_EQ(dos_get_cwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\MYKELV~1");
    EXPECT_EQ(std::filesystem::current_path().string(), tree.path("my kelva"));
}

// The launch folder, entered after the program's own directory was pinned: a drive of its
// own after the mapped ones, or the drive whose root it is, or nothing at all.
TEST(Drives, TheLaunchFolderBecomesTheCurrentDrive)
{
    TempTree tree;
    tree.dir("c/prog");
    tree.dir("c/home/projects/garden");
    tree.dir("c/mnt/usb");
    tree.file("c/home/projects/garden/bed.txt");
    tree.file("c/home/afile");
    tree.link("projects/garden", "c/home/garden-link");
    const std::string garden = tree.path("c/home/projects/garden");
    char buf[67];

    struct Case {
        std::string folder;
        std::vector<std::pair<char, std::string>> mounts; // beyond C: and D:
        int count;
        int drive; // current afterwards; -1: not used
        std::string cwd;
        std::string why = ""; // dos_last_error() when not used
    } cases[] = {
        {garden, {}, 26, 4, "E:\\"},                                          // no mounts: E:
        {garden, {{'E', tree.path("c/mnt/usb")}}, 26, 5, "F:\\"},             // after the mounts
        {tree.path("c/home/garden-link"), {}, 26, 4, "E:\\"},                 // a link: resolved
        {tree.path("c/home/projects/garden/../garden/."), {}, 26, 4, "E:\\"}, // dots: resolved
        {tree.path("c"), {}, 26, 2, "C:\\"},                                  // C:'s root
        {tree.path("c/home"), {}, 26, 3, "D:\\"},                             // D:'s root
        {tree.path("c/prog"), {}, 26, 2, "C:\\PROG"},                         // its own directory
        {tree.path("c/home/afile"), {}, 26, -1, "C:\\PROG", "it is not a folder"},
        {tree.path("c/home/missing"), {}, 26, -1, "C:\\PROG", "it is gone"},
        {"/" + std::string(5000, 'x'), {}, 26, -1, "C:\\PROG", "its path is too long"},
        {"", {}, 26, -1, "C:\\PROG", "its path is not known"},
        {"c/home", {}, 26, -1, "C:\\PROG", "its path is not known"}, // relative
        {garden, {}, 4, -1, "C:\\PROG", "no drive letter is left for it"},
        {garden,
         {{'Z', tree.path("c/mnt/usb")}},
         26,
         -1,
         "C:\\PROG", // none after Z:
         "no drive letter is left for it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder + " count " + std::to_string(c.count));
        DriveTable t =
            test_drive_table({{'C', tree.path("c")}, {'D', tree.path("c/home")}}, c.count);
        for (auto &m : c.mounts)
            t.host[m.first - 'A'] = m.second;
        ASSERT_EQ(chdir(tree.path("c/prog").c_str()), 0);
        dos_init(t);
        ASSERT_EQ(dos_pin_current_dir(), 0);

        EXPECT_EQ(dos_enter_launch_folder(c.folder.c_str()), c.drive);
        if (c.drive < 0) {
            EXPECT_STREQ(dos_last_error(), c.why.c_str());
        }
        EXPECT_EQ(dos_get_drive(), c.drive < 0 ? 2 : c.drive);
        EXPECT_EQ(dos_cwd(), c.cwd);
        EXPECT_EQ(dos_drive_mapped(c.drive < 0 ? 0 : c.drive), c.drive >= 0);
        // The archivers' directory stays the pinned one.
        ASSERT_EQ(dos_pinned_dir(buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "C:\\PROG");
    }
}

// A folder whose names cannot be read is not used either (root reads every folder).
TEST(Drives, AnUnreadableLaunchFolderIsNotUsed)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    TempTree tree;
    tree.dir("prog");
    tree.dir("locked");
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0300), 0); // enterable, not readable
    ASSERT_EQ(chdir(tree.path("prog").c_str()), 0);
    dos_init(test_drive_table({{'C', tree.root}}));
    ASSERT_EQ(dos_pin_current_dir(), 0);
    EXPECT_EQ(dos_enter_launch_folder(tree.path("locked").c_str()), -1);
    EXPECT_STREQ(dos_last_error(), "it cannot be read");
    EXPECT_EQ(dos_cwd(), "C:\\PROG");
    chmod(tree.path("locked").c_str(), 0700);
}

TEST(Drives, TheLaunchDriveIsBrowsedLikeAnyOther)
{
    TempTree tree;
    tree.dir("prog");
    tree.dir("work/sub");
    tree.file("work/sub/notes.txt", "n");
    tree.file("prog/pkzip.exe", "real");
    ASSERT_EQ(chdir(tree.path("prog").c_str()), 0);
    dos_init(test_drive_table({{'C', tree.root}}));
    ASSERT_EQ(dos_pin_current_dir(), 0);
    ASSERT_EQ(dos_enter_launch_folder(tree.path("work").c_str()), 4);
    EXPECT_EQ(process_cwd(), tree.path("work"));

    // Its root is the folder: ".." stays there, paths in it have E: forms.
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(dos_cwd(), "E:\\SUB");
    ASSERT_EQ(dos_chdir(".."), 0);
    ASSERT_EQ(dos_chdir(".."), 0);
    EXPECT_EQ(dos_cwd(), "E:\\");
    EXPECT_TRUE(dos_file_exists("E:\\SUB\\NOTES.TXT"));
    std::string dos;
    ASSERT_TRUE(host_to_dos(tree.path("work/sub/notes.txt").c_str(), &dos));
    EXPECT_EQ(dos, "E:\\SUB\\NOTES.TXT");

    // C: is still there, and the archivers are still found by the pinned form.
    EXPECT_EQ(dos_set_drive(2), 26);
    EXPECT_EQ(dos_cwd(), "C:\\PROG");
    std::string host;
    ASSERT_TRUE(dos_to_host("C:\\PROG\\PKZIP.EXE", &host));
    EXPECT_EQ(host, tree.path("prog/pkzip.exe"));
}
