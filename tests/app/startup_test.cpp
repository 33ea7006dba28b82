// Start-up: the four file checks and their messages, the frame (backdrop, title,
// version line) in colour and monochrome, the notice of a launch folder that could not
// be used, and the screen left after quitting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "platform/dos.h"
#include "testkit/test_backend.h"

namespace
{

// Gives each test an empty temporary directory as its current directory, since the check under
// test looks for the four programs there. The old directory is kept so that TearDown can go back
// to it.
class StartUpCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, not a string literal: mkdtemp puts the real name over the X's in
        // place.
        char tmpl[] = "/tmp/kelva_startup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        DriveTable table{};
        // The host's root is the one drive mapped, so the temporary directory lies on a drive the
        // DOS layer knows.
        table.host[2] = "/";
        table.count = DOS_DRIVE_COUNT;
        dos_init(table);
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so whatever a case created goes first. Names that
        // were not created make unlink fail, which is ignored.
        for (const char *f : {"kelva.exe", "pkzip.exe", "pkunzip.exe", "zip2exe.exe"})
            unlink((dir + "/" + f).c_str());
        if (chdir(old_cwd) != 0)
            ADD_FAILURE();
        rmdir(dir.c_str());
    }
    void touch(const char *name)
    {
        FILE *f = std::fopen(name, "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::string dir;
    char old_cwd[4096];
};

TEST_F(StartUpCheck, OnlyTheFirstMissingFileIsReported)
{
    const std::string own = "\n\nKelva must be in current directory.\n\n"
                            "Change to Kelva directory and try again...\n\n"
                            "The kelva command starts it from any folder.\n\n";
    struct Case {
        std::vector<const char *> present;
        std::string message; // empty: all there
    } cases[] = {
        {{}, own},
        {{"pkzip.exe", "pkunzip.exe", "zip2exe.exe"}, own},
        {{"kelva.exe"}, "\n\nKelva and PKZIP must be in same directory.\n\n"},
        {{"kelva.exe", "pkzip.exe"}, "\n\nKelva and PKUNZIP must be in same directory.\n\n"},
        {{"kelva.exe", "pkzip.exe", "zip2exe.exe"},
         "\n\nKelva and PKUNZIP must be in same directory.\n\n"},
        {{"kelva.exe", "pkzip.exe", "pkunzip.exe"},
         "\n\nKelva and ZIP2EXE must be in same directory.\n\n"},
        {{"kelva.exe", "pkzip.exe", "pkunzip.exe", "zip2exe.exe"}, ""},
    };
    for (const Case &c : cases) {
        for (const char *f : {"kelva.exe", "pkzip.exe", "pkunzip.exe", "zip2exe.exe"})
            unlink(f);
        for (const char *f : c.present)
            touch(f);
        char message[256] = "";
        bool ok = start_up_check(message, sizeof message);
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(std::string(ok ? "" : message), c.message);
    }
}

// Looks at the frame while the menu waits, then quits.
struct FrameCase {
    int mode;
    // Screen attributes: the first two hold while the menu is up, cleared is expected in every
    // cell after quitting.
    uint8_t backdrop, title, cleared;
};

class Frame : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(Frame, TitleVersionLineAndBackdrop)
{
    const FrameCase fc = GetParam();
    test_screen_begin(true, fc.mode);
    // Only queued here: the check runs inside run_kelva, when the menu asks for input. It
    // therefore holds its own copy of fc.
    script_check([fc] {
        EXPECT_EQ(screen_text(0, 34, 46), "    Kelva    ");
        for (int c = 34; c <= 46; c++)
            EXPECT_EQ(screen_attr(0, c), fc.title);
        EXPECT_EQ(screen_text(23, 21, 57), VERSION_LINE);
        EXPECT_NE(std::string(VERSION_LINE).find("Kelva"), std::string::npos);
        EXPECT_NE(std::string(VERSION_LINE).find("1.0.0"), std::string::npos);
        int backdrop_cells = 0;
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) {
                bool title = r == 0 && c >= 34 && c <= 46;
                bool version = r == 23 && c >= 21 && c <= 57;
                // The menu bar, and the description box of the first item, which is open when the
                // menu starts.
                bool menu =
                    (r == 2 && c >= 1 && c <= 78) || (r >= 3 && r <= 6 && c >= 2 && c <= 20);
                if (title || menu)
                    continue;
                EXPECT_EQ(screen_attr(r, c), fc.backdrop) << r << "," << c;
                // Version line cells must have the backdrop's attribute, but their text replaces
                // the pattern, so they are not counted.
                if (!version && screen_char(r, c) == 0xB2)
                    backdrop_cells++;
            }
        // 2000 cells less title (13), version line (37), bar (78) and box (19 by 4 = 76) leaves
        // 1796.
        EXPECT_EQ(backdrop_cells, 25 * 80 - 13 - 37 - 78 - 19 * 4);
    });
    // Left wraps from the first item to Quit, Enter opens the quit box and y confirms.
    script_keys({KEY_LEFT, KEY_ENTER, key_for_char('y')});
    run_kelva();
    EXPECT_EQ(script_left(), 0);
    EXPECT_EQ(video_mode, fc.mode);
    EXPECT_EQ(open_window_count(), 0);
    for (int r = 0; r < 25; r++) // the screen cleared before the frame was built
        for (int c = 0; c < 80; c++) {
            ASSERT_EQ(screen_char(r, c), ' ');
            ASSERT_EQ(screen_attr(r, c), fc.cleared);
        }
}

// A launch folder that could not be used is told over the frame before the menu opens;
// a key closes the notice and the menu comes up on the whole frame.
TEST(LaunchFolderNotice, ToldBeforeTheMenu)
{
    DriveTable table{};
    table.host[2] = "/";
    table.count = DOS_DRIVE_COUNT;
    dos_init(table); // C: is current
    test_screen_begin(true, 3);
    script_check([] {
        EXPECT_EQ(screen_text(6, 8, 39), " The folder Kelva was started in");
        EXPECT_EQ(screen_text(7, 8, 37), " cannot be used: it is gone.  ");
        EXPECT_EQ(screen_text(8, 8, 37), " Drive C: is current instead. ");
        EXPECT_EQ(screen_text(9, 8, 27), "   Press any key... ");
        EXPECT_EQ(screen_attr(6, 9), colours.alert_attr);
        EXPECT_EQ(screen_attr(5, 7), colours.box_border_attr);
        EXPECT_EQ(screen_text(2, 3, 7), std::string(5, char(0xB2))); // no menu bar yet
    });
    script_key(KEY_ENTER);
    script_check([] {
        EXPECT_EQ(screen_text(2, 3, 7), " Zip ");
        EXPECT_EQ(screen_char(7, 30), 0xB2); // the notice is gone
    });
    script_keys({KEY_LEFT, KEY_ENTER, key_for_char('y')});
    run_kelva("it is gone");
    EXPECT_EQ(script_left(), 0);
    EXPECT_EQ(open_window_count(), 0);
}

// Modes 7 and 2 expect the same frame attributes and differ only in the cleared screen.
INSTANTIATE_TEST_SUITE_P(VideoModes, Frame,
                         ::testing::Values(FrameCase{3, 0x13, 0x4F, 0x03},
                                           FrameCase{7, 0x70, 0x78, 0x07},
                                           FrameCase{2, 0x70, 0x78, 0x02}));

} // namespace
