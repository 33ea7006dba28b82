// The directory panel over a temporary tree as drive C:, with the windows placed as the
// browser controller places them: entering and leaving directories by key and by click,
// the path window and both lists following, Tab to the file list, the patterns of Zip
// and of the other operations, the browse path's 66-character limit and cut lists.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "browser/notice.h"
#include "browser/panels.h"
#include "tests/browser/browser_fixtures.h"

namespace
{

// Root: A (holds DEEP), B (empty), WORK; ROOT.TXT and R.ZIP.
// WORK: OLD, SUB; NOTES.TXT, W1.TXT, W2.ZIP. WORK\SUB: A (holds DEEP, OLD.DIR, X.ZIP).
class DirPanel : public ::testing::Test
{
protected:
    // Destroyed after TearDown has run, so the directories on disk outlast the lists that were
    // read from them.
    TempTree tree;
    MouseHandle mouse = nullptr;
    WindowHandle path_window = nullptr, dir_window = nullptr, file_window = nullptr;
    // Room for the 66 characters a browse path may have, plus the terminating NUL. The panel
    // writes to this buffer, so a test reads the directory reached straight from here after run().
    char path[67] = {};
    DirList dirs{};
    FileList files{};
    DirectoryPanel panel{};
    // Passed to the panel by address in run(), so it has to outlive the call. gtest builds a new
    // fixture for each test, so no state from an earlier test carries over.
    CutNoticed cut_noticed;
    // The two counts are references into panel, not copies: open_panel stores the first scan's
    // results through them, and after run() they show what the panel last stored. They must stay
    // declared after panel, because members are initialised in declaration order.
    int &dir_count = panel.dir_count;
    int &file_count = panel.file_count;

    void SetUp() override
    {
        // Parents come before their children because tree.dir makes one level with a plain mkdir
        // and ignores failure; "A/DEEP" ahead of "A" would silently be missing.
        for (const char *d : {"A", "A/DEEP", "B", "WORK", "WORK/OLD", "WORK/SUB", "WORK/SUB/A",
                              "WORK/SUB/A/DEEP", "WORK/SUB/A/OLD.DIR"})
            tree.dir(d);
        for (const char *f : {"ROOT.TXT", "R.ZIP", "A/IN_A.TXT", "WORK/NOTES.TXT", "WORK/W1.TXT",
                              "WORK/W2.ZIP", "WORK/SUB/A/X.ZIP"})
            tree.file(f, "x");
    }
    void TearDown() override
    {
        // Both lists are released here whatever directory the panel ended in, since it refills
        // these same two lists as it moves about.
        free_dir_list(dirs);
        free_file_list(files);
    }

    // The controller's set-up of the panel for the directory of a browse path ending in '\*'.
    void open_panel(const char *start, Operation op, bool with_mouse = true)
    {
        // The drive table has to be in place before the first scan, as the scans are given DOS
        // paths such as C:\WORK\* that must lead into the temporary tree. Likewise the test screen
        // starts before the mouse is initialised, because with_mouse decides whether init_mouse()
        // yields a handle or null.
        install_drive_c(tree);
        test_screen_begin(with_mouse);
        mouse = init_mouse();
        panel.operation = op;
        snprintf(path, sizeof path, "%s", start);
        path_window = open_path_window();
        dir_window = open_dir_window();
        // The sub-directories are scanned while the path still ends in a bare '*'; the operation's
        // pattern is added afterwards. This way "C:\*" lists A, B and WORK, and then becomes
        // "C:\*.*" for Zip or "C:\*.zip" for the other operations, which is what scan_files
        // filters by.
        dir_count = scan_subdirs(path, dirs, dir_window);
        // strcat checks no bounds, so start may have at most 62 characters. The longest used here
        // is DeepTree's 58, giving 62 with ".zip".
        strcat(path, op == Operation::zip ? ".*" : ".zip");
        wn_putsa(path_window, 0, 1, "Current Path                  ", colours.panel_title_attr);
        wn_puts(path_window, 1, 1, path);
        file_count = scan_files(files, path);
        // The tests expect sorted rows: R.ZIP comes before ROOT.TXT because '.' sorts below 'O'.
        // Sorting must come before list_fill, which draws the names.
        sort_names(files, file_count);
        file_window = open_file_window();
        list_fill(files, file_window);
    }
    // Queues the script behind any keys already waiting, then runs the panel until it returns or
    // asks for input that is not there. The second case arrives as ScriptExhausted and becomes
    // RUNNING, so a test can inspect the screen as it stands while the panel waits.
    std::optional<DirectoryExit> run(const std::vector<Input> &script)
    {
        script_inputs(script);
        try {
            // The panel gets the fixture's own buffer, lists and windows, so what it changes is
            // visible to the assertions and is freed by TearDown.
            panel.path = path;
            panel.files = files;
            panel.dirs = dirs;
            panel.dir_window = dir_window;
            panel.path_window = path_window;
            panel.file_window = file_window;
            panel.cut_noticed = &cut_noticed;
            return directory_panel(&panel, mouse);
        } catch (const ScriptExhausted &) {
            return RUNNING;
        }
    }
    // These helpers turn window rows into screen cells. The path window's frame is on row 4, so
    // its title is on row 5 and the path on row 6; the directory window's frame is on row 9, so
    // name 0 is on row 10; the file window's frame is on row 4, so file 0 is on row 5.
    std::string shown_path() { return screen_trimmed(6, 3, 55); }
    std::string dir_row(int r) { return screen_trimmed(10 + r, 4, 15); }
    std::string file_row(int r) { return screen_trimmed(5 + r, 63, 76); }
    // True when all of columns 3 to 15 carry the bar's colour, so a bar drawn too short fails as
    // well.
    bool dir_bar_on(int r) { return row_attr_is(10 + r, 3, 15, BAR); }
};

TEST_F(DirPanel, EnterGoesIntoTheDirectoryUnderTheBar)
{
    open_panel("C:\\*", Operation::zip);
    EXPECT_EQ(dir_row(0), "A");
    EXPECT_EQ(run({key(KEY_ENTER)}), RUNNING);
    EXPECT_STREQ(path, "C:\\A\\*.*");
    EXPECT_EQ(shown_path(), "C:\\A\\*.*");
    EXPECT_EQ(dir_row(0), "DEEP");
    EXPECT_TRUE(dir_bar_on(0));
    // The root showed three names and A holds one, so an empty second row proves that the old
    // names were wiped and not just overwritten.
    EXPECT_EQ(dir_row(1), "");
    EXPECT_EQ(file_row(0), "IN_A.TXT");
    EXPECT_EQ(file_row(1), "");
    EXPECT_EQ(file_count, 1);
}

TEST_F(DirPanel, AClickTwoRowsBelowTheBarEntersThatDirectory)
{
    open_panel("C:\\*", Operation::zip);
    // Screen row 12 is list row 2, the third name: A on 10, B on 11, WORK on 12. One click both
    // picks and enters it, without moving the bar there first.
    EXPECT_EQ(run({click(12, 8)}), RUNNING);
    EXPECT_STREQ(path, "C:\\WORK\\*.*");
    EXPECT_EQ(shown_path(), "C:\\WORK\\*.*");
    EXPECT_EQ(dir_row(0), "OLD");
    EXPECT_EQ(dir_row(1), "SUB");
    EXPECT_TRUE(dir_bar_on(0));
    EXPECT_EQ(file_row(0), "NOTES.TXT");
    EXPECT_EQ(file_row(1), "W1.TXT");
    EXPECT_EQ(file_row(2), "W2.ZIP");
    EXPECT_EQ(file_row(3), "");
    EXPECT_EQ(file_count, 3);
}

TEST_F(DirPanel, EscGoesUpWithTheBarOnTheFirstName)
{
    open_panel("C:\\*", Operation::zip);
    // The click enters WORK, Down moves the bar to SUB, and Esc returns to the root. The bar then
    // starts again on A; it goes neither to WORK, the directory just left, nor to row 1, where it
    // stood.
    EXPECT_EQ(run({click(12, 8), key(KEY_DOWN), key(KEY_ESC)}), RUNNING);
    EXPECT_STREQ(path, "C:\\*.*");
    EXPECT_EQ(shown_path(), "C:\\*.*");
    EXPECT_EQ(dir_row(0), "A");
    EXPECT_EQ(dir_row(2), "WORK");
    EXPECT_TRUE(dir_bar_on(0));
    EXPECT_FALSE(dir_bar_on(2));
    EXPECT_EQ(file_row(0), "R.ZIP");
    EXPECT_EQ(file_row(1), "ROOT.TXT");
    EXPECT_EQ(file_count, 2);
}

// One row of the table below: the inputs, what the panel must answer, and the path it must end on.
// The path is compared with both the buffer and the screen.
struct PanelCase {
    const char *what;
    Operation operation;
    std::vector<Input> script;
    std::optional<DirectoryExit> result;
    const char *path;
};

// Test names read as the case, not as bytes.
void PrintTo(const PanelCase &c, std::ostream *os)
{
    *os << c.what;
}

class DirPanelCases : public DirPanel, public ::testing::WithParamInterface<PanelCase>
{
};

// Each case starts at the root of C:. Checking the result alone would miss a panel that returned
// too early, so the script must also be used up: if an ignored Tab wrongly left the panel, the
// inputs after it would remain in the queue.
TEST_P(DirPanelCases, Run)
{
    const PanelCase &c = GetParam();
    // Adds the case's text to a failure message, because gtest numbers the instances by their
    // position in the table.
    SCOPED_TRACE(c.what);
    open_panel("C:\\*", c.operation);
    EXPECT_EQ(run(c.script), c.result) << screen_dump();
    EXPECT_STREQ(path, c.path);
    EXPECT_EQ(shown_path(), c.path);
    EXPECT_EQ(script_left(), 0);
}

// Screen cells: the names on rows 10-19 from column 3; the file window rows 4-21,
// columns 60-78; help key names on rows 10-16, columns 26-31.
const PanelCase panel_cases[] = {
    {"Esc at the root", Operation::zip, {key(KEY_ESC)}, DirectoryExit::back, "C:\\*.*"},
    {"Esc at the root, View", Operation::view, {key(KEY_ESC)}, DirectoryExit::back, "C:\\*.zip"},
    {"Esc from WORK then at the root",
     Operation::zip,
     {click(12, 3), key(KEY_ESC), key(KEY_ESC)},
     DirectoryExit::back,
     "C:\\*.*"},
    {"Tab with files", Operation::zip, {key(KEY_TAB)}, DirectoryExit::to_files, "C:\\*.*"},
    {"Tab after entering",
     Operation::unzip,
     {key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\*.zip"},
    {"Tab in an empty directory is ignored",
     Operation::zip,
     {key(KEY_DOWN), key(KEY_ENTER), key(KEY_TAB), click(10, 70), key(KEY_ESC), key(KEY_ESC)},
     DirectoryExit::back,
     "C:\\*.*"},
    {"no .zip file: Tab ignored",
     Operation::zip_to_exe,
     {key(KEY_ENTER), key(KEY_TAB), click(15, 28), key(KEY_ESC), key(KEY_ESC)},
     DirectoryExit::back,
     "C:\\*.zip"},
    {"click on the file window",
     Operation::zip,
     {click(10, 70)},
     DirectoryExit::to_files,
     "C:\\*.*"},
    {"click on the file window's border",
     Operation::view,
     {click(4, 60)},
     DirectoryExit::to_files,
     "C:\\*.zip"},
    {"click on the file window's far corner",
     Operation::zip,
     {click(21, 78)},
     DirectoryExit::to_files,
     "C:\\*.*"},
    {"click below the last name",
     Operation::zip,
     {click(13, 8), click(19, 8), key(KEY_ESC)},
     DirectoryExit::back,
     "C:\\*.*"},
    {"click beside the names",
     Operation::zip,
     {click(10, 2), click(10, 16), key(KEY_ESC)},
     DirectoryExit::back,
     "C:\\*.*"},
    {"click on the bar's row enters",
     Operation::zip,
     {click(10, 15), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\A\\*.*"},
    {"click above the bar enters",
     Operation::zip,
     {key(KEY_DOWN), key(KEY_DOWN), click(10, 5), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\A\\*.*"},
    {"unknown keys do nothing",
     Operation::zip,
     {key(key_for_char('a')), key(0x3B00), key(KEY_HOME), key(KEY_LEFT), key(KEY_ESC)},
     DirectoryExit::back,
     "C:\\*.*"},
    {"Down at the end and Up at the top do nothing",
     Operation::zip,
     {key(KEY_UP), key(KEY_PGUP), key(KEY_PGDN), key(KEY_DOWN), key(KEY_PGDN), key(KEY_ENTER),
      key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\*.*"},
    {"empty sub-directory list: moves and Enter do nothing",
     Operation::zip,
     {key(KEY_DOWN), key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER), key(KEY_PGDN), click(10, 5),
      key(KEY_ESC), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\*.*"},
    {"help ENTER",
     Operation::zip,
     {click(14, 26), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\A\\*.*"},
    {"help TAB", Operation::zip, {click(15, 31)}, DirectoryExit::to_files, "C:\\*.*"},
    {"help ESC", Operation::zip, {click(16, 28)}, DirectoryExit::back, "C:\\*.*"},
    {"help arrows",
     Operation::zip,
     {click(10, 29), click(10, 29), click(10, 27), click(10, 29), click(14, 28), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\*.*"},
    {"help pages",
     Operation::zip,
     {click(12, 28), click(14, 28), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\*.*"},
    {"help page up",
     Operation::zip,
     {key(KEY_PGDN), click(11, 28), click(14, 28), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\A\\*.*"},
    {"help cells without a key",
     Operation::zip,
     {click(10, 26), click(10, 28), click(10, 31), click(13, 28), click(16, 25), click(16, 32),
      key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\*.*"},
    {"View down to WORK\\SUB\\A",
     Operation::view,
     {click(12, 5), pause_ms(600), click(11, 5), key(KEY_ENTER), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\SUB\\A\\*.zip"},
    {"View up from WORK\\SUB",
     Operation::view,
     {click(12, 5), pause_ms(600), click(11, 5), key(KEY_ESC), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\*.zip"},
    // The second press of a double-click lands on the list the first one replaced: dropped.
    {"double-click enters one level",
     Operation::view,
     {click(12, 5), pause_ms(200), click(11, 5), key(KEY_TAB)},
     DirectoryExit::to_files,
     "C:\\WORK\\*.zip"},
    {"a click on the file list right after entering does not pick",
     Operation::zip,
     {click(10, 5), pause_ms(100), click(6, 65), pause_ms(500), click(6, 65)},
     DirectoryExit::to_files,
     "C:\\A\\*.*"},
};

INSTANTIATE_TEST_SUITE_P(Keys, DirPanelCases, ::testing::ValuesIn(panel_cases));

// Nothing of the longer pattern stays behind the new directory's '*'.
TEST_F(DirPanel, ViewEntersWithThePatternReplaced)
{
    open_panel("C:\\WORK\\SUB\\*", Operation::view);
    EXPECT_STREQ(path, "C:\\WORK\\SUB\\*.zip");
    // A is the sole sub-directory of WORK\SUB, so Enter needs no move first.
    EXPECT_EQ(run({key(KEY_ENTER)}), RUNNING);
    EXPECT_STREQ(path, "C:\\WORK\\SUB\\A\\*.zip");
    EXPECT_EQ(shown_path(), "C:\\WORK\\SUB\\A\\*.zip");
    EXPECT_EQ(dir_row(0), "DEEP");
    EXPECT_EQ(dir_row(1), "OLD.DIR"); // listed though it has an extension
    EXPECT_EQ(dir_row(2), "");
    EXPECT_EQ(file_row(0), "X.ZIP");
    EXPECT_EQ(file_count, 1);
}

TEST_F(DirPanel, WithoutAMouseOnlyKeysCount)
{
    open_panel("C:\\*", Operation::zip, false);
    ASSERT_EQ(mouse, nullptr);
    // With a mouse the first click would be the help line's TAB and the second would enter WORK.
    // Ending with back at the root shows that Esc alone took effect.
    EXPECT_EQ(run({click(15, 28), click(12, 5), key(KEY_ESC)}), DirectoryExit::back);
    EXPECT_STREQ(path, "C:\\*.*");
}

// A directory with 25 names, more than the window's ten rows, for scrolling and paging.
class ManyDirs : public DirPanel
{
protected:
    void SetUp() override
    {
        DirPanel::SetUp();
        tree.dir("MANY");
        // Adding 100 and dropping the first digit pads the number to two places: 7 gives "107",
        // then "07", so D07. Without the zero, D10 would sort before D2 and the expected rows
        // would be wrong.
        for (int i = 1; i <= 25; i++)
            tree.dir("MANY/D" + std::to_string(100 + i).substr(1));
        open_panel("C:\\MANY\\*", Operation::zip);
    }
    // Only queues the keys; they are consumed by the next run(), ahead of that call's own script.
    void downs(int n)
    {
        for (int i = 0; i < n; i++)
            script_key(KEY_DOWN);
    }
};

TEST_F(ManyDirs, DownFromPosition10Scrolls)
{
    EXPECT_EQ(dir_count, 25);
    // Nine Downs take the bar from D01 to D10 on the last row. The tenth cannot move it lower, so
    // the list shifts by one: D02 on top, D11 under the bar.
    downs(10);
    EXPECT_EQ(run({}), RUNNING);
    EXPECT_EQ(dir_row(0), "D02");
    EXPECT_EQ(dir_row(9), "D11");
    EXPECT_TRUE(dir_bar_on(9));
}

TEST_F(ManyDirs, PageDownTwiceFromPosition10)
{
    downs(9);
    // From the page starting at D01, two pages on starts at D21 and has five names left. The bar
    // was on row 9, which is now blank, so it must stop on D25 in row 4.
    EXPECT_EQ(run({key(KEY_PGDN), key(KEY_PGDN)}), RUNNING);
    EXPECT_EQ(dir_row(0), "D21");
    EXPECT_EQ(dir_row(4), "D25");
    EXPECT_EQ(dir_row(5), "");
    EXPECT_TRUE(dir_bar_on(4));
}

TEST_F(ManyDirs, PageUpBackToTheStartThenEnter)
{
    downs(9);
    // Two pages up undo the two pages down; the third has no page left and must leave the bar on
    // D01. One Down then reaches D02, which the entered path confirms.
    EXPECT_EQ(run({key(KEY_PGDN), key(KEY_PGDN), key(KEY_PGUP), key(KEY_PGUP), key(KEY_PGUP),
                   key(KEY_DOWN), key(KEY_ENTER)}),
              RUNNING);
    EXPECT_STREQ(path, "C:\\MANY\\D02\\*.*");
}

// ---- the browse path's limit: 66 characters ------------------------------------

// C:\ + six 8-character levels = 57 characters, then "ABCDE" gives C:\...\ABCDE\*.* of
// exactly 66 and "ABCDEF" one more.
class DeepTree : public DirPanel
{
protected:
    std::string six_levels;
    void SetUp() override
    {
        DirPanel::SetUp();
        std::string rel;
        for (int i = 0; i < 6; i++) {
            // Builds the same chain in two spellings: rel with '/' for the host, six_levels with
            // '\' for the DOS path. Each turn adds nine characters to six_levels, eight of name
            // and a backslash, so six turns give 54, and "C:\" makes 57. The directory is made
            // inside the loop so that its parent already exists.
            rel += (rel.empty() ? "" : "/") + std::string("LEVEL00") + char('1' + i);
            tree.dir(rel);
            six_levels += std::string("LEVEL00") + char('1' + i) + "\\";
        }
        tree.dir(rel + "/ABCDE");
        tree.dir(rel + "/ABCDEF");
        tree.file(rel + "/ABCDE/IN.TXT", "x");
        tree.file(rel + "/ABCDEF/IN.TXT", "x");
        tree.file(rel + "/HERE.TXT", "x");
    }
    std::string at(const char *rest) { return "C:\\" + six_levels + rest; }
};

TEST_F(DeepTree, APathOfExactly66CharactersIsEntered)
{
    open_panel(at("*").c_str(), Operation::zip);
    // Enter takes ABCDE, the first name: 57 + 5 for the name + 4 for "\*.*" = 66, which just fits.
    EXPECT_EQ(run({key(KEY_ENTER), key(KEY_TAB)}), DirectoryExit::to_files);
    EXPECT_EQ(strlen(path), 66u);
    EXPECT_EQ(std::string(path), at("ABCDE\\*.*"));
}

TEST_F(DeepTree, ALongerPathIsRefusedWithANotice)
{
    open_panel(at("*").c_str(), Operation::zip);
    // Down moves to ABCDEF, one character longer, so the path would need 67. The script ends while
    // the notice waits for its key, which keeps it on the screen for the checks below.
    EXPECT_EQ(run({key(KEY_DOWN), key(KEY_ENTER)}), RUNNING);
    EXPECT_EQ(screen_text(5, 4, 28), NOTICE_PATH_TOO_LONG_TEXT) << screen_dump();
    EXPECT_EQ(screen_text(6, 4, 20), " [Press any key] ");
    EXPECT_TRUE(row_attr_is(5, 4, 28, ALERT));
    EXPECT_EQ(std::string(path), at("*.*"));
}

TEST_F(DeepTree, AfterTheRefusalThePanelStaysWhereItWas)
{
    open_panel(at("*").c_str(), Operation::zip);
    // The 'x' is used up by the notice, so the Tab after it reaches the panel. It leaves for the
    // file list of the old directory, whose one file is HERE.TXT.
    EXPECT_EQ(run({key(KEY_DOWN), key(KEY_ENTER), key(key_for_char('x')), key(KEY_TAB)}),
              DirectoryExit::to_files);
    EXPECT_EQ(std::string(path), at("*.*"));
    EXPECT_EQ(file_count, 1);
    EXPECT_EQ(dir_row(0), "ABCDE");
    EXPECT_TRUE(dir_bar_on(1)); // the bar stays on the refused name
}

TEST_F(DeepTree, TheLimitCountsTheLongerPattern)
{
    // For View the same directory needs 68 characters: refused; the root's pattern stays.
    open_panel(at("*").c_str(), Operation::view);
    // ABCDE fits for Zip, but "\*.zip" is two characters longer than "\*.*": 57 + 5 + 6 = 68.
    // After 'x' ends the notice, Esc goes up from the sixth level; had ABCDE been entered, it
    // would have led back to the sixth level instead of the fifth.
    EXPECT_EQ(run({key(KEY_ENTER), key(key_for_char('x')), key(KEY_ESC)}), RUNNING);
    std::string five_levels = "C:\\" + six_levels.substr(0, 5 * 9) + "*.zip";
    EXPECT_EQ(std::string(path), five_levels);
    EXPECT_EQ(shown_path(), five_levels);
}

// ---- lists cut at 399 names -----------------------------------------------------

class FullDir : public DirPanel
{
protected:
    void SetUp() override
    {
        DirPanel::SetUp();
        tree.dir("FULL");
        // Two files more than the 399 a list holds, so the scan of FULL has to drop some.
        for (int i = 0; i < 401; i++) {
            char name[16];
            snprintf(name, sizeof name, "FULL/F%03d.TXT", i);
            tree.file(name);
        }
        open_panel("C:\\*", Operation::zip); // FULL sorts after B and before WORK
    }
};

TEST_F(FullDir, ACutListIsReportedInANotice)
{
    // Two Downs pass A and B to reach FULL. No key follows Enter, so the notice is still up when
    // the script runs out.
    EXPECT_EQ(run({key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER)}), RUNNING);
    EXPECT_STREQ(path, "C:\\FULL\\*.*");
    EXPECT_EQ(screen_text(5, 4, 39), NOTICE_LIST_CUT_TEXT) << screen_dump();
    EXPECT_EQ(screen_text(6, 4, 20), " [Press any key] ");
    // The count is that of the names kept, not of the 401 files on disk.
    EXPECT_EQ(file_count, 399);
}

TEST_F(FullDir, OnceOnly)
{
    // One key ends the notice; a second notice would swallow the Tab.
    EXPECT_EQ(
        run({key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), key(key_for_char('x')), key(KEY_TAB)}),
        DirectoryExit::to_files);
    EXPECT_EQ(file_count, 399);
    // The notice covered this row of the path window, so finding the title again shows that the
    // window was restored.
    EXPECT_EQ(screen_trimmed(5, 3, 55), "Current Path");
    EXPECT_EQ(file_row(0), "F000.TXT");
}

} // namespace
