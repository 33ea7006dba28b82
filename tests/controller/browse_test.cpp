// The browser controller: the way through drive prompt, directory panel, file panel and
// operation; the focus borders; the clean-up of the list file and the return to the
// start directory.
#include "controller/browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive/op_fixture.h"
#include "tests/archive/script.h"
#include "screen/cp437.h"
#include "screen/input.h"

using namespace op_test;
using Args = std::vector<std::string>;

namespace
{

// The tree, mapped as C:, with Kelva started in C:\KELVA:
//   KELVA\            (start directory; no files, so nothing there to pick)
//   WORK\A.TXT B.TXT C.TXT D.TXT
//   NOTES.ZIP OTHER.TXT
class Browse : public OpTest
{
protected:
    WindowHandle backdrop = nullptr;
    void SetUp() override
    {
        OpTest::SetUp();
        std::filesystem::create_directories(root / "kelva");
        for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt"})
            write_file(root / "work" / n, std::string("content of ") + n);
        write_file(root / "notes.zip", "PK");
        write_file(root / "other.txt", "other");
        std::filesystem::current_path(root / "kelva");
        DriveTable t{};
        t.host[2] = root.string();
        t.count = 26;
        dos_init(t);
        test_screen_begin(true, 3);
        backdrop = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, colours.backdrop_attr, 0);
        wn_puts(backdrop, 2, 3, " Zip  View  Unzip  Zip-to-EXE  Quit");
    }
    void browse_with(Operation operation, const std::vector<Step> &steps)
    {
        play(steps);
        testing::internal::CaptureStdout();
        browse(operation, init_mouse());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(script_left(), 0) << "input left over";
    }
    void browse_until_waiting(Operation operation, const std::vector<Step> &steps)
    {
        play(steps);
        testing::internal::CaptureStdout();
        EXPECT_THROW(browse(operation, init_mouse()), ScriptExhausted);
        testing::internal::GetCapturedStdout();
    }
    static std::string cwd()
    {
        char buf[128] = {};
        dos_get_cwd(buf, sizeof buf);
        return buf;
    }
    bool list_file_anywhere()
    {
        for (auto &e : std::filesystem::recursive_directory_iterator(root))
            if (e.path().filename().string() == "kvtemp.$$$" ||
                e.path().filename().string() == "KVTEMP.$$$")
                return true;
        return false;
    }
};

const Step ENTER = key(KEY_ENTER);
const Step DOWN = key(KEY_DOWN);
const Step TAB = key(KEY_TAB);
const Step ESC = key(KEY_ESC);
const Step F10 = key(KEY_F10);
const Step ANY = key(KEY_ENTER);

// The drive prompt (Enter: the current drive C:), then WORK, the second sub-directory.
const std::vector<Step> TO_WORK = {ENTER, DOWN, ENTER};

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Browse, EscAtTheDrivePromptReturnsAtOnce)
{
    auto before = snapshot();
    browse_with(Operation::zip, {ESC});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cwd(), "C:\\KELVA");
    EXPECT_TRUE(starts().empty());
}

TEST_F(Browse, AnOperationWithoutARowShowsNothingAndRunsNothing)
{
    // Neither listed as a Zip's files nor as archives: no drive prompt at all.
    auto before = snapshot();
    browse_with(static_cast<Operation>(99), {});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cwd(), "C:\\KELVA");
    EXPECT_TRUE(starts().empty());
}

TEST_F(Browse, TypicalZip)
{
    auto before = snapshot();
    // Mark A, B and C; F10; Create, Normal, MYFILES; the final prompt; "Press any key...".
    browse_with(Operation::zip,
                TO_WORK + std::vector<Step>{TAB, ENTER, DOWN, ENTER, DOWN, ENTER, F10, ENTER, DOWN,
                                            ENTER, text("MYFILES"), ENTER, ANY, ANY});
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0].program, "C:\\KELVA\\pkzip.exe");
    EXPECT_EQ(starts()[0].argv, (Args{"-a", "-en", "--", "MYFILES", "@kvtemp.$$$"}));
    EXPECT_EQ(scenes()[0].cwd, "C:\\WORK");
    EXPECT_EQ(scenes()[0].list_file, "A.TXT         \r\nB.TXT         \r\nC.TXT         \r\n");
    EXPECT_FALSE(list_file_anywhere());
    EXPECT_EQ(cwd(), "C:\\KELVA");
    EXPECT_EQ(snapshot(), before) << screen_dump();
}

// A name with code page 437 letters shows with them (Ü is the byte 0x9A) and goes into
// the list file as shown.
TEST_F(Browse, ZipOfANameWithCodePage437Letters)
{
    write_file(root / "work" / "Gem\xc3\xbcse-Plan.txt", "beans");
    play(TO_WORK + std::vector<Step>{TAB, DOWN, DOWN, DOWN, DOWN, ENTER});
    script_check([] {
        EXPECT_EQ(screen_text(9, 63, 76), "GEM\x9aSE~1.TXT \x11") << screen_dump();
        EXPECT_EQ(cp437_to_unicode(screen_char(9, 66)), 0xDCu); // Ü
    });
    play({F10, ENTER, DOWN, ENTER, text("BEANS"), ENTER, ANY, ANY});
    testing::internal::CaptureStdout();
    browse(Operation::zip, init_mouse());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(script_left(), 0);
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(scenes()[0].list_file, "GEM\x9aSE~1.TXT  \r\n");
}

TEST_F(Browse, ZipWithNothingMarkedShowsTheNotice)
{
    browse_until_waiting(Operation::zip, TO_WORK + std::vector<Step>{TAB, F10});
    EXPECT_EQ(screen_text(6, 9, 25), "No files selected") << screen_dump();
    EXPECT_EQ(screen_text(7, 11, 26), "Press any key...");
    EXPECT_EQ(screen_attr(6, 9), colours.alert_attr);
}

TEST_F(Browse, ZipWithNothingMarkedRunsNothingAndCleansUp)
{
    auto before = snapshot();
    browse_with(Operation::zip, TO_WORK + std::vector<Step>{TAB, F10, click(0, 0)});
    EXPECT_TRUE(starts().empty());
    EXPECT_FALSE(list_file_anywhere()); // the empty list file is deleted too
    EXPECT_EQ(cwd(), "C:\\KELVA");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Browse, ZipAtTheRootLeavesToTheMenu)
{
    auto before = snapshot();
    browse_with(Operation::zip, {ENTER, TAB, TAB});
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(starts().empty());
    test_screen_begin(true, 3);
    browse_with(Operation::zip, {ENTER, TAB, ESC});
    EXPECT_TRUE(starts().empty());
}

TEST_F(Browse, ViewAtTheRootGoesBackToTheDirectoryPanel)
{
    browse_until_waiting(Operation::view, {ENTER, TAB, TAB});
    // The directory panel again: its key help, the file list in the single border.
    EXPECT_NE(screen_text(10, 23, 53).find("Scroll DIRECTORIES"), std::string::npos)
        << screen_dump();
    EXPECT_EQ(screen_char(4, 60), 218);
    EXPECT_EQ(screen_text(6, 3, 10), "C:\\*.zip");

    // Esc at the root, then Esc at the drive prompt: back at the menu.
    test_screen_begin(true, 3);
    auto before = snapshot();
    browse_with(Operation::view, {ENTER, TAB, TAB, ESC, ESC});
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Browse, FocusBordersAndPathWindow)
{
    browse_until_waiting(Operation::zip, TO_WORK);
    EXPECT_EQ(screen_char(4, 60), 218)
        << screen_dump(); // single line while the directories have focus
    EXPECT_EQ(screen_char(21, 78), 217);
    EXPECT_EQ(screen_text(4, 64, 74), " FILE LIST ");
    EXPECT_EQ(screen_attr(4, 64), colours.panel_attr);
    EXPECT_EQ(screen_text(5, 3, 32), "Current Path                  ");
    EXPECT_EQ(screen_attr(5, 3), colours.panel_title_attr);
    EXPECT_EQ(screen_text(6, 3, 13), "C:\\WORK\\*.*");
    EXPECT_EQ(screen_text(9, 2, 16).find("SUB-DIRECTORIES"), 0u);
    EXPECT_EQ(screen_text(10, 26, 29), " \x18 \x19");
    EXPECT_EQ(screen_attr(10, 26), colours.key_attr);
    EXPECT_EQ(screen_text(15, 25, 47), "<TAB>    Goto FILE LIST");

    test_screen_begin(true, 3);
    browse_until_waiting(Operation::zip, TO_WORK + std::vector<Step>{TAB});
    EXPECT_EQ(screen_char(4, 60), 201) << screen_dump(); // double line in the file panel
    EXPECT_EQ(screen_char(21, 78), 188);
    EXPECT_EQ(screen_text(4, 64, 74), " FILE LIST ");
    EXPECT_EQ(screen_attr(4, 64), colours.panel_title_attr);
    EXPECT_NE(screen_text(10, 23, 53).find("Scroll FILE LIST"), std::string::npos);
    EXPECT_EQ(screen_text(10, 3, 15).find("KELVA"), std::string::npos); // directory window gone
}

TEST_F(Browse, MarksAreLostOnTheWayBack)
{
    // Mark A, Tab back to the directory panel (WORK is no root), Tab again, F10.
    browse_until_waiting(Operation::zip, TO_WORK + std::vector<Step>{TAB, ENTER, TAB, TAB, F10});
    EXPECT_EQ(screen_text(6, 9, 25), "No files selected") << screen_dump();
}

TEST_F(Browse, DrivePromptAfreshAfterEscAtTheRoot)
{
    browse_until_waiting(Operation::unzip, {ENTER, ESC});
    EXPECT_EQ(screen_text(6, 3, 6), "C:\\*") << screen_dump();
    EXPECT_EQ(screen_text(5, 3, 32), "Select the drive (A, C, D etc)");
    EXPECT_EQ(screen_text(10, 9, 28), "Enter a drive letter");
}

TEST_F(Browse, ListFileNameTakenIsToldAndNothingRuns)
{
    // A directory stands where the list file would go.
    std::filesystem::create_directories(root / "work" / "KVTEMP.$$$");
    browse_until_waiting(Operation::zip, TO_WORK + std::vector<Step>{TAB, ENTER, F10});
    EXPECT_EQ(screen_text(6, 9, 34), "KVTEMP.$$$ is already here") << screen_dump();
    EXPECT_EQ(screen_text(7, 9, 40), "Kelva leaves it and runs nothing");
    EXPECT_TRUE(starts().empty());
}

// The user's own file of that name survives every operation: Zip neither writes into
// it nor runs; View, Unzip and Zip-to-EXE leave it where it is.
TEST_F(Browse, TheUsersOwnKvtempFileIsNeverTouched)
{
    write_file(root / "work" / "kvtemp.$$$", "mine\n");
    browse_with(Operation::zip, TO_WORK + std::vector<Step>{TAB, ENTER, F10, ANY});
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(read_file(root / "work" / "kvtemp.$$$"), "mine\n");

    write_file(root / "KVTEMP.$$$", "also mine");
    for (Operation op : {Operation::view, Operation::zip_to_exe}) {
        browse_with(op, {ENTER, TAB, ENTER, F10, ANY});
        EXPECT_EQ(read_file(root / "KVTEMP.$$$"), "also mine") << static_cast<int>(op);
    }
    // Unzip's selection needs the name for the listing: it says so and runs nothing.
    size_t before = starts().size();
    browse_with(Operation::unzip, {ENTER, TAB, ENTER, F10, DOWN, ENTER, ANY});
    EXPECT_EQ(starts().size(), before);
    EXPECT_EQ(read_file(root / "KVTEMP.$$$"), "also mine");
}

TEST_F(Browse, ListFileRemovedWhenTheZipOptionsGoBack)
{
    browse_with(Operation::zip, TO_WORK + std::vector<Step>{TAB, ENTER, F10, key(KEY_UP), ENTER});
    EXPECT_TRUE(starts().empty());
    EXPECT_FALSE(list_file_anywhere());
    EXPECT_EQ(cwd(), "C:\\KELVA");
}

TEST_F(Browse, ViewOnNotesZip)
{
    // The root's file list for View holds NOTES.ZIP only; Enter picks it, F10 confirms.
    browse_with(Operation::view, {ENTER, TAB, ENTER, F10, ANY});
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0].argv, (Args{"-v", "--", "NOTES"}));
    EXPECT_EQ(scenes()[0].cwd, "C:\\");
    EXPECT_EQ(scenes()[0].list_file, "<none>");
    EXPECT_EQ(cwd(), "C:\\KELVA");
}

TEST_F(Browse, ZipToExeOnNotesZip)
{
    browse_with(Operation::zip_to_exe, {ENTER, TAB, ENTER, F10, ANY});
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0].program, "C:\\KELVA\\zip2exe.exe");
    EXPECT_EQ(starts()[0].argv, (Args{"--", "NOTES"}));
}

TEST_F(Browse, SelectiveUnzipListFileRemovedAfterwards)
{
    listing_text() = listing_of({"A.TXT", "B.TXT"});
    browse_with(Operation::unzip, {ENTER, TAB, ENTER, F10, DOWN, ENTER, DOWN, ENTER, F10, ANY});
    ASSERT_EQ(starts().size(), 2u);
    EXPECT_EQ(starts()[1].argv, (Args{"-e", "--", "NOTES", "@kvtemp.$$$"}));
    EXPECT_EQ(scenes()[1].list_file, "B.TXT         \r\n");
    EXPECT_FALSE(list_file_anywhere());
    EXPECT_EQ(cwd(), "C:\\KELVA");
}

TEST_F(Browse, UnzipQuitRunsNothingAndCleansUp)
{
    listing_text() = listing_of({"A.TXT"});
    auto before = snapshot();
    // SELECT lists the archive into kvtemp.$$$; Esc then QUIT: nothing runs, the file goes.
    browse_with(Operation::unzip, {ENTER, TAB, ENTER, F10, DOWN, ENTER, ESC, key(KEY_UP), ENTER});
    EXPECT_EQ(starts().size(), 1u); // the listing only
    EXPECT_FALSE(list_file_anywhere());
    EXPECT_EQ(snapshot(), before);
}

// Act only on what the user saw: a file made after the listing takes the alias of a marked
// name over. Nothing runs, the user is told, and the directory's lists are read again.
TEST_F(Browse, AMarkedAliasTakenOverRunsNothingAndRereadsTheLists)
{
    write_file(root / "work" / "my notes.txt", "the marked one"); // MYNOTE~1.TXT
    // WORK: A, B, C, D, MYNOTE~1.TXT; mark the last; F10; Create.
    play(TO_WORK + std::vector<Step>{TAB, DOWN, DOWN, DOWN, DOWN, ENTER, F10, ENTER});
    // While the menus are up: "my note.txt" sorts first and becomes MYNOTE~1.TXT.
    script_check([&] { write_file(root / "work" / "my note.txt", "someone else's"); });
    play({DOWN, ENTER, text("MYFILES"), ENTER, ANY});
    script_check([&] {
        EXPECT_EQ(screen_text(6, 9, 33), "The directory has changed") << screen_dump();
        EXPECT_FALSE(list_file_anywhere());
    });
    play({ANY});
    script_check([&] {
        // The directory panel of WORK again, its file list read anew.
        EXPECT_EQ(screen_text(6, 3, 13), "C:\\WORK\\*.*") << screen_dump();
        EXPECT_EQ(screen_text(10, 63, 74), "MYNOTE~2.TXT") << screen_dump();
    });
    browse_with(Operation::zip, {ESC, ESC, ESC});
    EXPECT_TRUE(starts().empty());
    EXPECT_FALSE(list_file_anywhere());
    EXPECT_EQ(cwd(), "C:\\KELVA");
}

// The browsed directory itself is replaced: a new directory takes PROJEC~1 after the user
// picked an archive in it.
TEST_F(Browse, ABrowsedDirectoryTakenOverRunsNothing)
{
    write_file(root / "projects-2026" / "plan.zip", "PK"); // PROJEC~1
    // Root: KELVA, PROJEC~1, WORK. Into PROJEC~1, pick PLAN.ZIP.
    play({ENTER, DOWN, ENTER, TAB, ENTER});
    script_check([&] { std::filesystem::create_directories(root / "projects 2026"); });
    play({F10});
    script_check(
        [&] { EXPECT_EQ(screen_text(6, 9, 33), "The directory has changed") << screen_dump(); });
    browse_with(Operation::view, {ANY, ESC, ESC, ESC});
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(cwd(), "C:\\KELVA");
}

// Picked as listed, the archive runs as before: the check passes when nothing changed.
TEST_F(Browse, AnUnchangedChoiceRuns)
{
    write_file(root / "projects-2026" / "plan.zip", "PK");
    browse_with(Operation::view, {ENTER, DOWN, ENTER, TAB, ENTER, F10, ANY});
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(scenes()[0].cwd, "C:\\PROJEC~1");
}

// A cut list is told once per directory, over the complete screen: not again when the
// user comes back from the file panel to the same directory.
TEST_F(Browse, ACutListIsToldOncePerDirectoryOverTheWholeScreen)
{
    for (int i = 0; i < 400; i++)
        write_file(root / "work" / ("f" + std::to_string(i) + ".txt"), "");
    play(TO_WORK);
    script_check([&] {
        EXPECT_EQ(screen_text(5, 4, 39), " Only the first 399 names are shown ") << screen_dump();
        EXPECT_EQ(screen_text(4, 60, 60), "\xda") << "the file window is drawn";
        EXPECT_EQ(screen_text(16, 26, 28), "ESC") << "the key-help box is drawn";
    });
    play({ANY, TAB, TAB});
    script_check([&] {
        EXPECT_EQ(screen_text(5, 3, 32), "Current Path                  ") << screen_dump();
        EXPECT_EQ(screen_text(6, 3, 13), "C:\\WORK\\*.*");
    });
    browse_with(Operation::zip, {ESC, ESC, ESC});
    EXPECT_TRUE(starts().empty());
}

} // namespace
