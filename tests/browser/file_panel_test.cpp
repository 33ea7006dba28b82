// The file list panel in each of its six modes: keys, clicks on the list and on the
// key-help box, marking and mark_all, the picking confirmation, and the help boxes'
// texts and colours.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/panels.h"
#include "tests/browser/browser_fixtures.h"

namespace
{

// The modes the operations (their rows in OPERATIONS) and the archive operations give.
const PanelMode MARK_FILES = operation_row(Operation::zip)->panel;
// These copies of the operation rows' modes have to stay above panel_cases, which copies them in
// turn: within one source file, globals are initialised in the order they are defined.
const PanelMode PICK_TO_VIEW = operation_row(Operation::view)->panel;
const PanelMode PICK_TO_UNZIP = operation_row(Operation::unzip)->panel;
const PanelMode PICK_TO_CONVERT = operation_row(Operation::zip_to_exe)->panel;

// Names a mode for the parameter printers. The view, unzip and convert modes all have the use
// pick_file, so the verb is added to tell them apart, for example "pick_to_view".
std::string mode_name(PanelMode mode)
{
    switch (mode.use) {
    case PanelUse::mark_files:
        return "mark_files";
    case PanelUse::mark_members:
        return "mark_members";
    case PanelUse::pick_file:
        return std::string("pick_to_") + mode.verb;
    case PanelUse::pick_archive:
        return "pick_archive";
    }
    // Reached only if use holds a value outside the four enumerators; the switch has no default.
    return "?";
}

// Holds the list, its window and the mouse that show() sets up and run() hands to the panel. A
// test therefore calls show() first, then run(), and reads marks and screen cells afterwards.
class FilePanel : public ::testing::Test
{
protected:
    TestFiles files;
    WindowHandle window = nullptr;
    MouseHandle mouse = nullptr;

    // Sets up a screen with n numbered entries painted in the file window. The help box and the
    // bar are not drawn here, so a test that finds them sees the work of the panel itself.
    void show(int n, bool with_mouse = true)
    {
        // The screen comes before init_mouse() because with_mouse decides what that call finds:
        // with false the handle is null, which WithoutAMouseOnlyKeysCount asserts.
        test_screen_begin(with_mouse);
        mouse = init_mouse();
        files.numbered(n);
        window = open_file_window();
        list_fill(files.list, window);
    }
    // Plays the script through the panel and returns its exit, or RUNNING if the panel still
    // wanted input after the last entry.
    std::optional<FilePanelExit> run(PanelMode mode, const std::vector<Input> &script)
    {
        // The long-list tests queue their keys with script_keys() and then pass an empty script,
        // so this call has to leave input that is already queued in place.
        script_inputs(script);
        try {
            return file_panel(files.list, files.count, window, mode, mouse);
        } catch (const ScriptExhausted &) {
            // The exception leaves file_panel in the middle of its wait for input. The help and
            // confirmation tests rely on this: they read boxes that are still on the screen at
            // that moment.
            return RUNNING;
        }
    }
    // '1' for each marked entry, '0' for the others.
    std::string marks() const
    {
        // One character per entry in list order, so "01000" means that only the second entry is
        // marked. Entries scrolled out of the window count too.
        std::string s;
        for (int i = 0; i < files.count; i++)
            s += files.marked(i) ? '1' : '0';
        return s;
    }
};

// ---- the table of keys and clicks --------------------------------------------

struct PanelCase {
    const char *what;
    PanelMode mode;
    // Has to end with the input that closes the panel, since Run expects nothing to be left over.
    std::vector<Input> script;
    std::optional<FilePanelExit> result;
    // Compared with marks() as text, so it needs exactly five digits to match the five entries Run
    // shows.
    const char *marks; // of five entries
};

// Test names read as the case, not as bytes.
void PrintTo(const PanelCase &c, std::ostream *os)
{
    *os << c.what;
}

// A separate class from FilePanel, so that the plain TEST_F tests below can use the same fixture
// without a parameter.
class FilePanelCases : public FilePanel, public ::testing::WithParamInterface<PanelCase>
{
};

TEST_P(FilePanelCases, Run)
{
    const PanelCase &c = GetParam();
    SCOPED_TRACE(c.what);
    show(5);
    EXPECT_EQ(run(c.mode, c.script), c.result) << screen_dump();
    EXPECT_EQ(marks(), c.marks);
    // Shows that the panel closed on the last input and not earlier. In "Esc in the confirmation
    // unmarks" (Enter, Esc, Esc), a panel that closed on the first Esc could give the same result
    // and marks; only the one input left over would tell.
    EXPECT_EQ(script_left(), 0);
}

// Screen cells: help box key names in columns 26-31 of rows 10-19; the list's rows
// 5-20 from column 62; the confirmation's "F10" at row 11, columns 21-23.
const PanelCase panel_cases[] = {
    {"Enter toggles in mark_files",
     MARK_FILES,
     {key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER), key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"Enter marks in mark_members",
     MARK_MEMBERS,
     {key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00100"},
    {"Right on a marked entry keeps it",
     MARK_FILES,
     {key(KEY_RIGHT), key(KEY_RIGHT), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"Left unmarks",
     MARK_FILES,
     {key(KEY_RIGHT), key(KEY_DOWN), key(KEY_RIGHT), key(KEY_LEFT), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"F10 with no mark", MARK_FILES, {key(KEY_F10)}, FilePanelExit::confirmed, "00000"},
    {"Esc keeps the marks",
     MARK_FILES,
     {key(KEY_ENTER), key(KEY_ESC)},
     FilePanelExit::back,
     "10000"},
    {"Tab leaves mark_members", MARK_MEMBERS, {key(KEY_TAB)}, FilePanelExit::back, "00000"},
    {"Esc leaves mark_members",
     MARK_MEMBERS,
     {key(KEY_ENTER), key(KEY_ESC)},
     FilePanelExit::back,
     "10000"},
    {"Ins marks all", MARK_FILES, {key(KEY_INS), key(KEY_F10)}, FilePanelExit::confirmed, "11111"},
    {"Del unmarks all",
     MARK_MEMBERS,
     {key(KEY_INS), key(KEY_DOWN), key(KEY_DEL), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00000"},
    {"Up at the top and Down at the end do nothing",
     MARK_FILES,
     {key(KEY_UP), key(KEY_PGUP), key(KEY_ENTER), key(KEY_PGDN), key(KEY_DOWN), key(KEY_PGDN),
      key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10001"},
    {"unknown keys do nothing",
     MARK_FILES,
     {key(0x3B00), key(key_for_char('a')), key(KEY_HOME), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00000"},
    // picking
    {"pick and confirm",
     PICK_TO_VIEW,
     {key(KEY_DOWN), key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "01000"},
    {"Esc in the confirmation unmarks",
     PICK_TO_UNZIP,
     {key(KEY_ENTER), key(KEY_ESC), key(KEY_ESC)},
     FilePanelExit::back,
     "00000"},
    {"any other key unmarks",
     PICK_TO_CONVERT,
     {key(KEY_ENTER), key(KEY_ENTER), key(KEY_DOWN), key(KEY_RIGHT), key(KEY_F10)},
     FilePanelExit::confirmed,
     "01000"},
    {"F10 and Ins do nothing outside the box",
     PICK_ARCHIVE,
     {key(KEY_F10), key(KEY_INS), key(KEY_TAB)},
     FilePanelExit::back,
     "00000"},
    {"Del returns to the top in a picking mode",
     PICK_TO_VIEW,
     {key(KEY_DOWN), key(KEY_DOWN), key(KEY_DEL), key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"click on F10 in the box confirms",
     PICK_ARCHIVE,
     {key(KEY_ENTER), click(11, 21)},
     FilePanelExit::confirmed,
     "10000"},
    {"click beside F10 in the box unmarks",
     PICK_TO_VIEW,
     {key(KEY_ENTER), click(11, 24), key(KEY_ESC)},
     FilePanelExit::back,
     "00000"},
    // the list hit area
    {"click on the current entry toggles it",
     MARK_FILES,
     {click(5, 70), click(5, 62), click(5, 76), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"click two rows below marks that entry",
     MARK_FILES,
     {click(7, 70), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00100"},
    {"click above the bar marks that entry",
     MARK_MEMBERS,
     {key(KEY_DOWN), key(KEY_DOWN), key(KEY_DOWN), click(6, 70), key(KEY_F10)},
     FilePanelExit::confirmed,
     "01000"},
    {"click below the last entry does nothing",
     MARK_FILES,
     {click(10, 70), click(20, 70), key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"click outside the list columns does nothing",
     MARK_FILES,
     {click(7, 61), click(7, 77), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00000"},
    {"click on an entry picks it",
     PICK_TO_VIEW,
     {click(8, 70), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00010"},
    // the help hit area
    {"help row 9 leaves mark_files", MARK_FILES, {click(19, 28)}, FilePanelExit::back, "00000"},
    {"help row 9 does nothing in mark_members",
     MARK_MEMBERS,
     {click(19, 28), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00000"},
    {"help row 6 leaves a picking mode",
     PICK_TO_VIEW,
     {click(16, 31)},
     FilePanelExit::back,
     "00000"},
    {"help row 6 leaves pick_archive", PICK_ARCHIVE, {click(16, 26)}, FilePanelExit::back, "00000"},
    {"help row 5 is Ins in mark_files",
     MARK_FILES,
     {click(15, 26), key(KEY_F10)},
     FilePanelExit::confirmed,
     "11111"},
    {"help row 6 is Del in mark_members",
     MARK_MEMBERS,
     {key(KEY_INS), click(16, 31), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00000"},
    {"help row 8 is F10 in mark_members",
     MARK_MEMBERS,
     {key(KEY_ENTER), click(18, 28)},
     FilePanelExit::confirmed,
     "10000"},
    {"help rows 5 and 8 do nothing when picking",
     PICK_TO_CONVERT,
     {click(15, 28), click(18, 28), key(KEY_TAB)},
     FilePanelExit::back,
     "00000"},
    {"help arrows move the bar",
     MARK_FILES,
     {click(10, 29), click(10, 29), click(10, 27), click(14, 28), key(KEY_F10)},
     FilePanelExit::confirmed,
     "01000"},
    {"help row 0 beside the arrows does nothing",
     MARK_FILES,
     {click(10, 28), click(10, 26), click(10, 30), click(14, 26), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"help page rows",
     MARK_FILES,
     {click(12, 30), click(14, 30), click(11, 30), click(14, 30), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10001"},
    {"help rows 3 and 7 do nothing",
     MARK_FILES,
     {click(13, 28), click(17, 28), key(KEY_ENTER), key(KEY_F10)},
     FilePanelExit::confirmed,
     "10000"},
    {"help row 4 picks",
     PICK_TO_UNZIP,
     {key(KEY_DOWN), click(14, 31), key(KEY_F10)},
     FilePanelExit::confirmed,
     "01000"},
    {"clicks outside both areas are dropped",
     MARK_FILES,
     {click(9, 28), click(10, 32), click(20, 28), key(KEY_F10)},
     FilePanelExit::confirmed,
     "00000"},
};

// Without a name generator the tests are numbered by their row in the table, so a row inserted in
// the middle renumbers those after it. The trace and PrintTo give the row's words in a failure.
INSTANTIATE_TEST_SUITE_P(Modes, FilePanelCases, ::testing::ValuesIn(panel_cases));

// ---- marking all, far down a long list -----------------------------------------

TEST_F(FilePanel, InsAndDelAfterScrollingFarDownRedrawFromTheTop)
{
    // Forty entries against sixteen visible rows, so that the view can be scrolled well away from
    // the first page.
    show(40);
    // With pages moving as list_page does, the bar goes to entries 16, 32 and 40, the last page
    // starting at F33. Down is then refused at the end of the list, and Ins has to bring F01 back
    // to the top row.
    script_keys({KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_INS});
    // There is no closing key, so the panel stops while waiting and the redrawn list can be read.
    EXPECT_EQ(run(MARK_FILES, {}), RUNNING);
    // Counts the whole list: the 24 entries below the window have to be marked as well as the 16
    // on the screen.
    EXPECT_EQ(files.marks(), 40);
    for (int r = 0; r < 16; r++) {
        char name[16];
        snprintf(name, sizeof name, "F%02d", r + 1);
        // The text starts with a blank because column 62 belongs to the bar and names begin in
        // column 63. The range stops at 75 to leave out the mark, which is checked separately.
        EXPECT_EQ(screen_trimmed(5 + r, 62, 75), std::string(" ") + name) << r;
        EXPECT_EQ(screen_char(5 + r, 76), 0x11) << r;
        // Checks every visible row and not just the first, so that a bar left behind at its old
        // position would be found.
        EXPECT_TRUE(row_attr_is(5 + r, 62, 76, r == 0 ? BAR : PANEL)) << r << "\n" << screen_dump();
    }
}

TEST_F(FilePanel, DelAfterScrollingUnmarksAllAndGoesToTheTop)
{
    show(40);
    // Ins marks all and returns to the top, the page keys and Down scroll away again, and Del
    // clears the marks. The Enter after it marks whatever entry is current at that point.
    script_keys({KEY_INS, KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_DEL, KEY_ENTER, KEY_F10});
    EXPECT_EQ(run(MARK_FILES, {}), FilePanelExit::confirmed);
    // The single mark on the first entry shows that Del moved the current entry to the top, and
    // not just the picture on the screen.
    EXPECT_EQ(marks(), "1" + std::string(39, '0'));
    EXPECT_EQ(screen_char(5, 76), 0x11);
    EXPECT_EQ(screen_char(6, 76), ' ');
    EXPECT_EQ(screen_trimmed(5, 62, 75), " F01");
}

TEST_F(FilePanel, MarksShowInColumn15InTheBar)
{
    show(5);
    // Down makes the second entry current, which is screen row 6, and Enter marks it there with
    // the bar still on it.
    EXPECT_EQ(run(MARK_FILES, {key(KEY_DOWN), key(KEY_ENTER)}), RUNNING);
    EXPECT_EQ(screen_char(6, 76), 0x11);
    // The mark cell is part of the bar, so a mark drawn under the bar must keep the bar's colours.
    EXPECT_EQ(screen_attr(6, 76), BAR);
    EXPECT_EQ(screen_char(5, 76), ' ');
    EXPECT_TRUE(row_attr_is(5, 62, 76, PANEL));
}

TEST_F(FilePanel, WithoutAMouseOnlyKeysCount)
{
    show(5, false);
    // An ASSERT, because the script below means something else if there is a mouse: its first
    // click would leave the panel at once.
    ASSERT_EQ(mouse, nullptr);
    // With a mouse, click(19, 28) is the help row that leaves mark_files and click(5, 70) toggles
    // the first entry. Here both must be passed over, so that only Down and Enter take effect and
    // the marks are "01000".
    EXPECT_EQ(
        run(MARK_FILES, {click(19, 28), click(5, 70), key(KEY_DOWN), key(KEY_ENTER), key(KEY_F10)}),
        FilePanelExit::confirmed);
    EXPECT_EQ(marks(), "01000");
}

TEST_F(FilePanel, TheHelpBoxIsClosedOnReturn)
{
    show(5);
    EXPECT_EQ(run(MARK_FILES, {key(KEY_ESC)}), FilePanelExit::back);
    // The mark_files help box has ten interior rows, so it covers rows 9 to 20 with its borders.
    // Columns 0 to 59 hold all of its width and stop short of the list window.
    for (int row = 9; row <= 20; row++)
        EXPECT_EQ(screen_trimmed(row, 0, 59), "") << row;
    EXPECT_TRUE(row_attr_is(5, 62, 76, BAR)); // the list window stays, the bar with it
}

// ---- the picking confirmation ---------------------------------------------------

struct VerbCase {
    PanelMode mode;
    // The whole of the box's first interior row, including the blank before "F10".
    const char *line;
};

// Test names read as the case, not as bytes.
void PrintTo(const VerbCase &c, std::ostream *os)
{
    *os << mode_name(c.mode);
}

class ConfirmBox : public FilePanel, public ::testing::WithParamInterface<VerbCase>
{
};

TEST_P(ConfirmBox, ShowsTheModesVerb)
{
    show(3);
    // Enter marks the second entry and opens the confirmation, where the script ends. The box is
    // therefore still open for the checks that follow.
    EXPECT_EQ(run(GetParam().mode, {key(KEY_DOWN), key(KEY_ENTER)}), RUNNING);
    // Border at row 10, column 19; interior rows 11-13, columns 20-54.
    EXPECT_EQ(screen_char(10, 19), 201);
    EXPECT_EQ(screen_char(14, 55), 188);
    EXPECT_EQ(screen_attr(10, 19), BOX_BORDER);
    EXPECT_EQ(screen_trimmed(11, 20, 54), GetParam().line);
    EXPECT_EQ(screen_trimmed(12, 20, 54), "");
    EXPECT_EQ(screen_trimmed(13, 20, 54), " Any other key to change selection");
    // The text starts in column 20 with a blank, so "F10" fills columns 21 to 23. Only these carry
    // the key colour; the table of clicks uses the same edge, where column 21 confirms and column
    // 24 does not.
    EXPECT_TRUE(row_attr_is(11, 21, 23, PROMPT_KEY));
    EXPECT_EQ(screen_attr(11, 20), PROMPT);
    EXPECT_EQ(screen_attr(11, 24), PROMPT);
    EXPECT_TRUE(row_attr_is(13, 20, 54, PROMPT));
    // The mark is set before the question is answered. A refusal has to take it away again, which
    // the next test checks.
    EXPECT_TRUE(files.marked(1));
}

TEST_P(ConfirmBox, ClosesAfterTheAnswer)
{
    show(3);
    // Esc answers the box and does not leave the panel, hence RUNNING.
    EXPECT_EQ(run(GetParam().mode, {key(KEY_ENTER), key(KEY_ESC)}), RUNNING);
    // Looks for a word found in all four confirmation lines. The row cannot be expected to be
    // blank, because the help box has its <PageUp> line there.
    EXPECT_EQ(screen_trimmed(11, 20, 54).find("selected"), std::string::npos) << screen_dump();
    EXPECT_EQ(screen_char(5, 76), ' ');
    EXPECT_EQ(screen_attr(5, 76), BAR);
}

// Just the four picking modes: in the marking modes F10 confirms directly, with no box in between.
INSTANTIATE_TEST_SUITE_P(Verbs, ConfirmBox,
                         ::testing::Values(VerbCase{PICK_TO_VIEW, " F10 to view selected file"},
                                           VerbCase{PICK_TO_UNZIP, " F10 to unzip selected file"},
                                           VerbCase{PICK_TO_CONVERT,
                                                    " F10 to convert selected file"},
                                           VerbCase{PICK_ARCHIVE, " F10 to zip selected file"}));

// ---- the key-help boxes ------------------------------------------------------------

struct HelpCase {
    PanelMode mode;
    // The number of rows also sets the expected height of the box, so blank rows have to be listed
    // too.
    std::vector<std::string> rows; // interior rows from screen column 23
};

// Test names read as the case, not as bytes.
void PrintTo(const HelpCase &c, std::ostream *os)
{
    *os << mode_name(c.mode);
}

class HelpBox : public FilePanel, public ::testing::WithParamInterface<HelpCase>
{
};

TEST_P(HelpBox, TextsAndColours)
{
    const HelpCase &c = GetParam();
    show(3);
    // An empty script stops the panel at its first wait for input, so the screen is as it was when
    // the panel opened.
    EXPECT_EQ(run(c.mode, {}), RUNNING);
    // Ten rows in the marking modes put the bottom border on row 20; seven in the picking modes
    // put it on row 17.
    int height = (int)c.rows.size();
    // Border from row 9, column 22 to row 10 + height, column 54, in box_border_attr.
    EXPECT_EQ(screen_char(9, 22), 201);
    EXPECT_EQ(screen_char(9, 54), 187);
    EXPECT_EQ(screen_char(10 + height, 22), 200);
    EXPECT_EQ(screen_char(10 + height, 54), 188);
    EXPECT_EQ(screen_attr(9, 22), BOX_BORDER);
    EXPECT_EQ(screen_attr(10 + height, 40), BOX_BORDER);
    for (int r = 0; r < height; r++)
        EXPECT_EQ(screen_trimmed(10 + r, 23, 53), c.rows[r]) << "help row " << r;

    // Key names in key_attr between the brackets; the rest in help_attr.
    EXPECT_TRUE(row_attr_is(10, 26, 29, KEY));
    // Interior text starts in column 23 with two blanks, so "<" is in column 25 and the key name
    // starts in column 26. "PageUp" has six letters and ends in column 31.
    EXPECT_TRUE(row_attr_is(11, 26, 31, KEY));
    EXPECT_TRUE(row_attr_is(12, 26, 31, KEY));
    EXPECT_TRUE(row_attr_is(14, 26, 30, KEY));
    // The brackets around "ENTER" stay in the help colour: "<" in column 25 and ">" in column 31.
    EXPECT_EQ(screen_attr(14, 25), HELP);
    EXPECT_EQ(screen_attr(14, 31), HELP);
    EXPECT_TRUE(row_attr_is(10, 30, 53, HELP));
    bool marking = c.mode.use == PanelUse::mark_files || c.mode.use == PanelUse::mark_members;
    // The marking modes have Ins, Del and F10 on rows 15, 16 and 18. The picking modes have one
    // further key, Tab or Esc, on row 16. All of these names are three letters long, so each fills
    // columns 26 to 28.
    if (marking) {
        EXPECT_TRUE(row_attr_is(15, 26, 28, KEY));
        EXPECT_TRUE(row_attr_is(16, 26, 28, KEY));
        EXPECT_TRUE(row_attr_is(18, 26, 28, KEY));
        EXPECT_TRUE(row_attr_is(18, 29, 53, HELP));
    } else {
        EXPECT_TRUE(row_attr_is(16, 26, 28, KEY));
        EXPECT_TRUE(row_attr_is(16, 29, 53, HELP));
    }
    // The mark_members box is just as high, but its row 19 is blank. That is why a click there
    // leaves mark_files and does nothing in mark_members.
    if (c.mode.use == PanelUse::mark_files) {
        EXPECT_TRUE(row_attr_is(19, 26, 28, KEY));
        EXPECT_TRUE(row_attr_is(19, 29, 53, HELP));
    }
    // The first entry is current.
    EXPECT_TRUE(row_attr_is(5, 62, 76, BAR));
}

// With the text starting in column 23, the arrows fall in columns 27 and 29, the cells the clicks
// in the table use for up and down. The blank after each hex escape also ends it; a hex digit
// there would be read as part of the number.
const std::string ARROWS = "    \x18 \x19    Scroll FILE LIST";
// The strings are compared after trailing blanks are trimmed, so leading blanks matter and an
// empty string stands for a blank row. The last "" of MARK_MEMBERS keeps that box at ten rows.
INSTANTIATE_TEST_SUITE_P(
    Modes, HelpBox,
    ::testing::Values(HelpCase{MARK_FILES,
                               {ARROWS, "  <PageUp>", "  <PageDn>", "", "  <ENTER>  Mark/Unmark",
                                "  <INS>    Mark all files", "  <DEL>    Unmark all files", "",
                                "  <F10>    ZIP selected files", "  <TAB>    Change Directory"}},
                      HelpCase{MARK_MEMBERS,
                               {ARROWS, "  <PageUp>", "  <PageDn>", "", "  <ENTER>  Mark/Unmark",
                                "  <INS>    Mark all files", "  <DEL>    Unmark all files", "",
                                "  <F10>    UNZIP selections", ""}},
                      HelpCase{PICK_TO_VIEW,
                               {ARROWS, "  <PageUp>", "  <PageDn>", "", "  <ENTER>  Select a file",
                                "", "  <TAB>    Change Directory"}},
                      HelpCase{PICK_TO_UNZIP,
                               {ARROWS, "  <PageUp>", "  <PageDn>", "", "  <ENTER>  Select a file",
                                "", "  <TAB>    Change Directory"}},
                      HelpCase{PICK_TO_CONVERT,
                               {ARROWS, "  <PageUp>", "  <PageDn>", "", "  <ENTER>  Select a file",
                                "", "  <TAB>    Change Directory"}},
                      HelpCase{PICK_ARCHIVE,
                               {ARROWS, "  <PageUp>", "  <PageDn>", "", "  <ENTER>  Select a file",
                                "", "  <ESC>    Quit to Main Menu"}}));

// ---- mark_all on its own -------------------------------------------------------------

TEST(MarkAll, SetsEveryMarkAndResetsTheView)
{
    test_screen_begin(false);
    TestFiles files;
    // Four more entries than the window has rows, so the count of marks covers some that are out
    // of view.
    files.numbered(20);
    WindowHandle w = open_file_window();
    ListView view = file_list_view(files.list, files.count);
    // Row 7 with index 17 describes a view scrolled by ten entries, with F11 in the top row. Both
    // values have to go back to 0 for the view to match the redrawn list.
    view.row = 7;
    view.index = 17;
    mark_all(w, &view, true);
    EXPECT_EQ(files.marks(), 20);
    EXPECT_EQ(view.row, 0);
    EXPECT_EQ(view.index, 0);
    EXPECT_TRUE(row_attr_is(5, 62, 76, BAR));
    // Row 20 is the last of the sixteen visible rows and shows F16. No list_fill() came before, so
    // its name and mark were painted by mark_all itself.
    EXPECT_EQ(screen_char(20, 76), 0x11);
    EXPECT_EQ(screen_trimmed(20, 62, 75), " F16");
    mark_all(w, &view, false);
    EXPECT_EQ(files.marks(), 0);
    // Unmarking has to blank the mark cell on the screen as well as clear the mark in the entry.
    EXPECT_EQ(screen_char(20, 76), ' ');
}

} // namespace
