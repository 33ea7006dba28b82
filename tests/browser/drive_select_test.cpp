// The drive prompt over a test drive table: C: the host root, D: a temporary home
// (current), E: and F: two temporary mount points, G: and H: unmapped within a drive
// count of 8, B: a floppy whose directory cannot be read, A: no floppy at all.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "browser/panels.h"
#include "tests/browser/browser_fixtures.h"

namespace
{

// Runs the drive prompt against a made-up drive table, so the result does not depend on the
// machine's own drives. SetUp builds the host directories, then the table that points to them, and
// then the screen and the path window that select_drive draws in.
class DrivePrompt : public ::testing::Test
{
protected:
    TempTree tree;
    MouseHandle mouse = nullptr;
    WindowHandle path_window = nullptr;
    // The leading blank is a place for the drive letter. select_drive writes the current drive
    // there at the start and replaces it whenever a letter is accepted; the rest stays ":\*".
    char browse_path[67] = " :\\*";

    void SetUp() override
    {
        tree.dir("home");
        tree.dir("m1");
        tree.dir("m2");
        DriveTable table =
            default_drive_table(tree.path("home").c_str(), {tree.path("m1"), tree.path("m2")});
        // Letters A to H fall within the count while G and H have no mapping. That separates two
        // refusals: G is "not available", whereas I, the first letter past the count, is "Invalid
        // Drive".
        table.count = 8;
        // Entries are indexed by letter with A as 0, so 1 is B. The directory named here is not
        // created, which makes the drive exist but fail when it is read.
        table.host[1] = tree.path("no-disk"); // B: mapped, nothing there
        // D: stands for home, so the process has to be in that directory for D: to be the current
        // drive. A failure here is fatal, and googletest then skips the test body.
        if (chdir(tree.path("home").c_str()) != 0)
            FAIL();
        dos_init(table);
        // Drives count from A as 0, so 3 is D.
        ASSERT_EQ(dos_get_drive(), 3);

        test_screen_begin(true);
        mouse = init_mouse();
        path_window = open_path_window();
    }
    // Returns the prompt's answer, or RUNNING if the script ran out while the prompt or a notice
    // was still waiting. In that case the boxes are still on the screen and can be inspected.
    std::optional<DriveExit> run(const std::vector<Input> &script)
    {
        script_inputs(script);
        try {
            return select_drive(browse_path, path_window, mouse);
        } catch (const ScriptExhausted &) {
            return RUNNING;
        }
    }
};

TEST_F(DrivePrompt, ShowsThePromptAndTheCurrentDrive)
{
    EXPECT_EQ(run({}), RUNNING);
    EXPECT_EQ(screen_text(5, 3, 32), "Select the drive (A, C, D etc)");
    EXPECT_TRUE(row_attr_is(5, 3, 32, PANEL_TITLE));
    // Leading blanks are kept and trailing ones trimmed, so the letter is at column 3, where the
    // cursor is expected below.
    EXPECT_EQ(screen_trimmed(6, 2, 55), " D:\\*");
    EXPECT_TRUE(text_cursor.visible);
    EXPECT_EQ(text_cursor.row, 6);
    EXPECT_EQ(text_cursor.col, 3);
    // The prompt box: border rows 9 and 12, columns 6 and 31.
    EXPECT_EQ(screen_char(9, 6), 201);
    // 201 and 188 are the top left and bottom right corners of a double-line frame in the PC
    // character set.
    EXPECT_EQ(screen_char(12, 31), 188);
    EXPECT_EQ(screen_attr(9, 6), BOX_BORDER);
    EXPECT_EQ(screen_trimmed(10, 7, 30), "  Enter a drive letter");
    EXPECT_EQ(screen_trimmed(11, 7, 30), "     <ENTER>  <ESC>");
    EXPECT_TRUE(row_attr_is(10, 7, 30, HELP));
    EXPECT_EQ(screen_attr(11, 12), HELP);
    EXPECT_TRUE(row_attr_is(11, 13, 17, KEY));
    // The key colour covers the letters of ENTER and ESC but not their brackets: this span is '>',
    // two blanks and the next '<'.
    EXPECT_TRUE(row_attr_is(11, 18, 21, HELP));
    EXPECT_TRUE(row_attr_is(11, 22, 24, KEY));
    EXPECT_EQ(screen_attr(11, 25), HELP);
}

struct ChoiceCase {
    const char *what;
    std::vector<Input> script;
    std::optional<DriveExit> result;
    // Expected in browse_path on either exit. Esc does not undo an accepted letter: 'e' followed
    // by Esc returns back and leaves 'E'.
    char letter;
};

// Test names read as the case, not as bytes.
void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.what;
}

class DriveChoice : public DrivePrompt, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(DriveChoice, Run)
{
    const ChoiceCase &c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.script), c.result) << screen_dump();
    EXPECT_EQ(browse_path[0], c.letter);
    EXPECT_STREQ(browse_path + 1, ":\\*");
    EXPECT_EQ(dos_get_drive(), 3) << "the current drive stays D:";
    EXPECT_EQ(script_left(), 0);
    // The prompt box is closed.
    EXPECT_EQ(screen_trimmed(10, 0, 79), "");
    // These two rows held the prompt's text, so blanks here show that the box was removed on
    // leaving.
    EXPECT_EQ(screen_trimmed(11, 0, 79), "");
}

const ChoiceCase choice_cases[] = {
    {"Enter at once", {key(KEY_ENTER)}, DriveExit::chosen, 'D'},
    {"another drive", {letter('e'), key(KEY_ENTER)}, DriveExit::chosen, 'E'},
    {"upper case", {letter('F'), key(KEY_ENTER)}, DriveExit::chosen, 'F'},
    {"the host root", {letter('c'), key(KEY_ENTER)}, DriveExit::chosen, 'C'},
    {"current drive retyped", {letter('e'), letter('d'), key(KEY_ENTER)}, DriveExit::chosen, 'D'},
    {"last accepted wins", {letter('e'), letter('f'), key(KEY_ENTER)}, DriveExit::chosen, 'F'},
    {"Esc", {key(KEY_ESC)}, DriveExit::back, 'D'},
    {"Esc after a letter", {letter('e'), key(KEY_ESC)}, DriveExit::back, 'E'},
    {"click on the Esc hint", {letter('f'), click(11, 21)}, DriveExit::back, 'F'},
    {"click on the Esc hint's end", {click(11, 25)}, DriveExit::back, 'D'},
    {"click on the Enter hint", {letter('e'), click(11, 12)}, DriveExit::chosen, 'E'},
    {"click on the Enter hint's end", {click(11, 18)}, DriveExit::chosen, 'D'},
    {"clicks beside the hints do nothing",
     {click(11, 11), click(11, 19), click(11, 20), click(11, 26), click(10, 14), click(6, 3),
      letter('e'), key(KEY_ENTER)},
     DriveExit::chosen,
     'E'},
    {"a refused letter keeps the last one",
     {letter('e'), letter('g'), key(KEY_ENTER), key(KEY_ENTER)},
     DriveExit::chosen,
     'E'},
    {"a notice ended by a click",
     {letter('e'), letter('z'), click(0, 0), key(KEY_ENTER)},
     DriveExit::chosen,
     'E'},
    {"a notice ended by a right click",
     {letter('z'), click(0, 0, 1), letter('f'), key(KEY_ENTER)},
     DriveExit::chosen,
     'F'},
};

// The hint clicks probe both ends of each bracketed name on row 11: columns 12 to 18 act as Enter
// and 21 to 25 as Esc, with the gap at 19 and 20 dead. In the refused-letter case 'g' raises a
// notice, the first Enter only ends it, and the second one chooses E.
INSTANTIATE_TEST_SUITE_P(Keys, DriveChoice, ::testing::ValuesIn(choice_cases));

TEST_F(DrivePrompt, AnAcceptedLetterShowsInThePath)
{
    EXPECT_EQ(run({letter('e')}), RUNNING);
    EXPECT_EQ(screen_trimmed(6, 2, 55), " E:\\*");
    // Accepting a letter changes the path but does not switch the current drive.
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(text_cursor.col, 3);
}

struct NoticeCase {
    const char *what;
    std::vector<Input> script;
    const char *text;
    // Width inside the notice's border. A text shorter than this is padded with blanks, and the
    // smallest value is 17, the length of " [Press any key] ".
    int width;
};

// Test names read as the case, not as bytes.
void PrintTo(const NoticeCase &c, std::ostream *os)
{
    *os << c.what;
}

class DriveNotice : public DrivePrompt, public ::testing::WithParamInterface<NoticeCase>
{
};

// The notice box: border row 4 from column 3, text on row 5 and " [Press any key] " on
// row 6 from column 4, in alert_attr; it waits until a key or a click.
TEST_P(DriveNotice, ShowsTheNoticeAndWaits)
{
    const NoticeCase &c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.script), RUNNING);
    std::string text = c.text;
    // The inside starts at column 4, so it ends at 3 + width: for width 17 that is columns 4 to
    // 20, with the right border at 21. The padding is checked too, so leftovers of the window
    // underneath would show.
    EXPECT_EQ(screen_text(5, 4, 3 + c.width), text + std::string(c.width - text.size(), ' '))
        << screen_dump();
    EXPECT_EQ(screen_text(6, 4, 3 + c.width),
              std::string(" [Press any key] ") + std::string(c.width - 17, ' '));
    EXPECT_TRUE(row_attr_is(5, 4, 3 + c.width, ALERT));
    EXPECT_TRUE(row_attr_is(6, 4, 3 + c.width, ALERT));
    EXPECT_EQ(screen_char(4, 3), 201);
    EXPECT_EQ(screen_char(7, 4 + c.width), 188);
    EXPECT_EQ(screen_attr(4, 3), BOX_BORDER);
    EXPECT_EQ(dos_get_drive(), 3);
}

TEST_P(DriveNotice, AKeyEndsItAndThePromptGoesOn)
{
    std::vector<Input> script = GetParam().script;
    // 'q' is itself past the drive count. If the notice let it through to the prompt, a second
    // notice would swallow the Enter and the run would end as RUNNING.
    script.push_back(letter('q'));
    script.push_back(key(KEY_ENTER));
    EXPECT_EQ(run(script), DriveExit::chosen);
    EXPECT_EQ(browse_path[0], 'D');
    EXPECT_EQ(dos_get_drive(), 3);
}

const NoticeCase notice_cases[] = {
    {"a letter past the drive count", {letter('z')}, " Invalid Drive ", 17},
    {"the letter just past the count", {letter('i')}, " Invalid Drive ", 17},
    {"a digit", {letter('1')}, " Invalid Drive ", 17},
    {"punctuation", {letter(';')}, " Invalid Drive ", 17},
    {"a function key", {key(0x3B00)}, " Invalid Drive ", 17},
    {"an arrow", {key(KEY_UP)}, " Invalid Drive ", 17},
    {"Tab", {key(KEY_TAB)}, " Invalid Drive ", 17},
    {"an unmapped letter", {letter('g')}, " G: drive not available ", 25},
    {"the next unmapped letter",
     {letter('g'), letter('q'), letter('h')},
     " H: drive not available ",
     25},
    {"no floppy A:", {letter('a')}, " No such drive ", 17},
    {"no disk in B:", {letter('b')}, " Check floppy drive ", 20},
};

// The case with three letters needs the middle one: 'g' opens a notice, 'q' ends it and 'h' opens
// the notice that is checked.
INSTANTIATE_TEST_SUITE_P(Refusals, DriveNotice, ::testing::ValuesIn(notice_cases));

TEST_F(DrivePrompt, TheNoticeClosesAndThePathWindowComesBack)
{
    EXPECT_EQ(run({letter('e'), letter('z'), letter('q')}), RUNNING);
    EXPECT_EQ(screen_text(5, 3, 32), "Select the drive (A, C, D etc)");
    EXPECT_EQ(screen_trimmed(6, 2, 55), " E:\\*");
    EXPECT_EQ(screen_char(4, 1), 201); // the path window's own border again
    // This cell held the notice's top left corner, so its colour shows that the window underneath
    // was restored.
    EXPECT_EQ(screen_attr(4, 3), PANEL_TITLE);
}

TEST_F(DrivePrompt, ARefusedLetterKeepsThePathWindowUnchanged)
{
    // 'a' and 'b' fail in different ways, with no such drive and with an unreadable disk, and the
    // 'q' after each ends its notice. Neither may replace the accepted F.
    EXPECT_EQ(run({letter('f'), letter('a'), letter('q'), letter('b'), letter('q')}), RUNNING);
    EXPECT_EQ(screen_trimmed(6, 2, 55), " F:\\*");
}

TEST_F(DrivePrompt, AReadableFloppyIsAccepted)
{
    tree.dir("floppy");
    DriveTable table = default_drive_table(tree.path("home").c_str(), {});
    table.host[0] = tree.path("floppy");
    // Replaces the table SetUp installed, this time with a readable directory behind A: at index
    // 0.
    dos_init(table);
    EXPECT_EQ(check_floppy('A'), FloppyCheck::ready);
    // Queued before the call because check_floppy does not return until its notice is ended. The
    // check of A: above ran with nothing queued, so it cannot have waited for a key.
    script_key(KEY_ESC); // ends the notice
    EXPECT_EQ(check_floppy('B'), FloppyCheck::no_such_drive);
    EXPECT_EQ(script_left(), 0);
    EXPECT_EQ(run({letter('a'), key(KEY_ENTER)}), DriveExit::chosen);
    EXPECT_EQ(browse_path[0], 'A');
}

TEST_F(DrivePrompt, WithoutAMouseClicksAreIgnored)
{
    // SetUp started the screen with a mouse, so it is started again without one, and the path
    // window has to be opened anew on the fresh screen.
    test_screen_begin(false);
    mouse = init_mouse();
    ASSERT_EQ(mouse, nullptr);
    path_window = open_path_window();
    // With a mouse this click would hit the Esc hint and return back before 'e' was read.
    EXPECT_EQ(run({click(11, 21), letter('e'), key(KEY_ENTER)}), DriveExit::chosen);
    EXPECT_EQ(browse_path[0], 'E');
}

} // namespace
