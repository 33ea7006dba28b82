// The unzip options: the three menus, the listing command, the member selection with the
// " <ESC> pressed... " menu, the list file, and listings that cannot be used.
#include "archive/unzip_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/listing.h"
#include "tests/archive/op_fixture.h"
#include "screen/input.h"
#include "tests/archive/script.h"

using namespace op_test;

namespace
{

// Plays keys and clicks into unzip_options and checks its answer, the screen and the list file.
// The first menu answers by itself unless SELECT is chosen; then the listing command is started,
// the recorder supplies its output, and the result is the file window, the directory menu or a
// notice. A test either runs to the end, where the script must be used up exactly, or lets the
// script run out and looks at the screen that was waiting. After such a stop the screen has to be
// started afresh before the next run. The prepared listing must be set before either kind of run.
constexpr int MENU_COL = 30; // inside every menu's hit area
constexpr int NAME_COL = 63; // file window: entries from screen column 63
constexpr int MARK_COL = 76; // and the mark byte on column 76

class UnzipOptions : public OpTest
{
protected:
    WindowHandle backdrop = nullptr;
    // The base set-up starts the screen, so the backdrop can only be opened after it. Its text
    // lies at row 8, column 30, where the menus open, so a window left behind makes the snapshots
    // differ.
    void SetUp() override
    {
        OpTest::SetUp();
        backdrop = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, colours.backdrop_attr, 0);
        wn_puts(backdrop, 8, 30, "the browser underneath");
    }
    // Plays a script that must fit exactly: with too little input the call ends in
    // ScriptExhausted, and with too much the check on the remainder fails.
    UnzipChoice run(const std::vector<Step> &steps)
    {
        play(steps);
        UnzipChoice r = unzip_options("C:\\TOOLS\\pkunzip.exe",
                                      request_for(Operation::unzip, "MYFILES"), init_mouse());
        EXPECT_EQ(script_left(), 0) << "input left over";
        return r;
    }
    // Runs until the script is used up, to look at a screen that waits for input.
    void run_until_waiting(const std::vector<Step> &steps)
    {
        play(steps);
        // The exception leaves unzip_options in the middle of its wait, so the menu or notice is
        // still on the screen for the caller to read.
        EXPECT_THROW(unzip_options("C:\\TOOLS\\pkunzip.exe",
                                   request_for(Operation::unzip, "MYFILES"), init_mouse()),
                     ScriptExhausted);
    }
    std::string list_file()
    {
        std::string host;
        if (!dos_to_host("KVTEMP.$$$", &host))
            return "<none>";
        return read_file(host);
    }
};

const Step ENTER = key(KEY_ENTER);
const Step DOWN = key(KEY_DOWN);
const Step UP = key(KEY_UP);
const Step ESC = key(KEY_ESC);
const Step F10 = key(KEY_F10);

struct MenuCase {
    const char *what;
    std::vector<Step> steps;
    UnzipChoice result;
};

class FirstMenu : public UnzipOptions, public ::testing::WithParamInterface<MenuCase>
{
};

// These choices need no member names, so no tool may be started, and the screen must be back as it
// was.
TEST_P(FirstMenu, AnswersWithoutListing)
{
    auto before = snapshot();
    EXPECT_EQ(run(GetParam().steps), GetParam().result);
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(snapshot(), before);
}

// The items lie on rows 7, 8, 9 and 11, with row 10 blank. The two clicks outside miss in
// different ways: (7, 60) is on an item's row but too far right, and (20, 30) is in the right
// columns but below the menu. The Enter after them still takes the first item, so a stray click
// does not move the highlight. SELECT has no case here because it starts the listing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstMenu,
    ::testing::Values(
        MenuCase{"enter_all", {ENTER}, UnzipChoice::all},
        MenuCase{"click_all", {click(7, MENU_COL)}, UnzipChoice::all},
        MenuCase{"click_restore", {click(9, MENU_COL)}, UnzipChoice::restore},
        MenuCase{"keys_restore", {DOWN, DOWN, ENTER}, UnzipChoice::restore},
        MenuCase{"up_wraps_to_quit", {UP, ENTER}, UnzipChoice::nothing},
        MenuCase{"click_quit", {click(11, MENU_COL)}, UnzipChoice::nothing},
        MenuCase{"down_from_quit_wraps", {UP, DOWN, ENTER}, UnzipChoice::all},
        MenuCase{"esc_ignored", {ESC, ESC, ENTER}, UnzipChoice::all},
        MenuCase{"blank_row_chooses_nothing", {click(10, MENU_COL), ENTER}, UnzipChoice::all},
        MenuCase{
            "click_outside_dropped", {click(7, 60), click(20, MENU_COL), ENTER}, UnzipChoice::all}),
    [](const ::testing::TestParamInfo<MenuCase> &p) { return std::string(p.param.what); });

TEST_F(UnzipOptions, FirstMenuLooks)
{
    // Down moves the highlight from row 7 to row 8, so the checks below see one item in each
    // state: plain in help_attr, chosen in the swapped key_attr.
    run_until_waiting({DOWN});
    EXPECT_EQ(screen_text(5, 29, 46), " Select an option ");
    EXPECT_EQ(screen_attr(5, 29), colours.prompt_attr);
    EXPECT_EQ(screen_text(7, 24, 52), " Unzip ALL files             ");
    EXPECT_EQ(screen_attr(7, 24), colours.help_attr);
    EXPECT_EQ(screen_text(8, 24, 52), " SELECT files to unzip       ");
    EXPECT_EQ(screen_attr(8, 24), swap_attr(colours.key_attr));
    EXPECT_EQ(screen_text(9, 24, 52), " Restore zipped DIRECTORY(s) ");
    EXPECT_EQ(screen_text(11, 24, 52), "     Quit to Main Menu       ");
}

TEST_F(UnzipOptions, ListingCommandGoesThroughTheDosLayer)
{
    listing_text() = listing_of({"A.TXT"});
    run_until_waiting({DOWN, ENTER});
    // Exactly one start: unzip_options only asks for the listing and leaves the unzipping itself
    // to its caller.
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0].program, "C:\\TOOLS\\pkunzip.exe");
    EXPECT_EQ(starts()[0].argv, (std::vector<std::string>{"-vb", "--", "MYFILES"}));
    EXPECT_EQ(starts()[0].redirect, "kvtemp.$$$");
}

// ZETA stands before ALPHA in the listing, so a sorted window would fail here. The bar is on the
// first row and shows as swapped colours, while the mark column is still blank.
TEST_F(UnzipOptions, MembersShownInListingOrderUnmarked)
{
    listing_text() = listing_of({"ZETA.TXT      ", "ALPHA.DOC     ", "MID           "});
    run_until_waiting({DOWN, ENTER});
    EXPECT_EQ(screen_text(5, NAME_COL, NAME_COL + 8), "ZETA.TXT ") << screen_dump();
    EXPECT_EQ(screen_text(6, NAME_COL, NAME_COL + 8), "ALPHA.DOC");
    EXPECT_EQ(screen_text(7, NAME_COL, NAME_COL + 8), "MID      ");
    EXPECT_EQ(screen_char(5, MARK_COL), ' ');
    EXPECT_EQ(screen_attr(5, NAME_COL), swap_attr(colours.panel_attr));
    EXPECT_EQ(screen_attr(6, NAME_COL), colours.panel_attr);
    EXPECT_NE(screen_text(4, 60, 78).find(" FILE LIST "), std::string::npos);
    // Mode 'w': F10 offers "UNZIP selections".
    EXPECT_NE(screen_text(18, 23, 53).find("UNZIP selections"), std::string::npos);
}

TEST_F(UnzipOptions, ContinueKeepsTheMarksAndShowsTheListFromTheTop)
{
    // Enter marks a member without moving the bar: Down reaches B, Enter marks it, two more Downs
    // reach D. The last Enter takes CONTINUE, the first item of the Esc menu.
    listing_text() = listing_of({"A.TXT", "B.TXT", "C.TXT", "D.TXT"});
    // Mark B and D, Esc, CONTINUE.
    run_until_waiting({DOWN, ENTER, DOWN, ENTER, DOWN, DOWN, ENTER, ESC, ENTER});
    EXPECT_EQ(screen_char(5, MARK_COL), ' ') << screen_dump();
    EXPECT_EQ(screen_char(6, MARK_COL), 0x11);
    EXPECT_EQ(screen_char(7, MARK_COL), ' ');
    EXPECT_EQ(screen_char(8, MARK_COL), 0x11);
    EXPECT_EQ(screen_attr(5, NAME_COL), swap_attr(colours.panel_attr)); // bar on the first
}

TEST_F(UnzipOptions, TwoMarkedContinueF10WritesThoseTwo)
{
    listing_text() = listing_of({"A.TXT", "B.TXT", "C.TXT", "D.TXT"});
    auto before = snapshot();
    EXPECT_EQ(run({DOWN, ENTER, DOWN, ENTER, DOWN, DOWN, ENTER, ESC, ENTER, F10}),
              UnzipChoice::listed);
    // Names are padded with blanks to 14 characters and end in CR LF, although the listing gave
    // them without padding. They keep the listing's order.
    EXPECT_EQ(list_file(), "B.TXT         \r\nD.TXT         \r\n");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(UnzipOptions, EscMenuLooksAndAnswers)
{
    listing_text() = listing_of({"A.TXT"});
    run_until_waiting({DOWN, ENTER, ESC});
    // The text is read from column 23, so position 2 puts the title at column 25.
    EXPECT_EQ(screen_text(5, 23, 44).find(" <ESC> pressed... "), 2u) << screen_dump();
    EXPECT_EQ(screen_text(7, 24, 43), " CONTINUE selection ");
    EXPECT_EQ(screen_text(8, 24, 43), " Unzip ALL files    ");
    EXPECT_EQ(screen_text(10, 24, 43), " QUIT to Main Menu  ");

    // Up from CONTINUE wraps to QUIT, Tab opens the same menu as Esc, and a click on the blank row
    // 9 is passed over, so the click on row 10 decides.
    for (auto [steps, result] : std::vector<std::pair<std::vector<Step>, UnzipChoice>>{
             {{DOWN, ENTER, ESC, DOWN, ENTER}, UnzipChoice::all},
             {{DOWN, ENTER, ESC, click(8, MENU_COL)}, UnzipChoice::all},
             {{DOWN, ENTER, key(KEY_TAB), UP, ENTER}, UnzipChoice::nothing},
             {{DOWN, ENTER, ESC, click(9, MENU_COL), click(10, MENU_COL)}, UnzipChoice::nothing}}) {
        // The earlier run stopped with its menu open. A fresh screen removes it, and the snapshot
        // taken next is what the finished run must return to.
        test_screen_begin(true, 3);
        auto before = snapshot();
        EXPECT_EQ(run(steps), result);
        EXPECT_EQ(snapshot(), before);
    }
}

// The notice does not lead back to the file window: whatever closes it, here a click in the
// corner, the answer is to unzip nothing.
TEST_F(UnzipOptions, F10WithNothingMarked)
{
    listing_text() = listing_of({"A.TXT"});
    run_until_waiting({DOWN, ENTER, F10});
    EXPECT_EQ(screen_text(6, 9, 25), "No files selected") << screen_dump();
    EXPECT_EQ(screen_text(7, 11, 26), "Press any key...");
    test_screen_begin(true, 3);
    EXPECT_EQ(run({DOWN, ENTER, F10, click(0, 0)}), UnzipChoice::nothing);
}

// One name with a slash, here between two plain ones, is enough to replace the file window by a
// menu for the whole archive. QUIT is on row 10 in this menu and row 9 is blank, so the click on
// row 9 does nothing and Up then wraps to QUIT.
TEST_F(UnzipOptions, DirectoryMenu)
{
    listing_text() = listing_of({"A.TXT", "DOCS/B.TXT", "C.TXT"});
    run_until_waiting({DOWN, ENTER});
    EXPECT_EQ(screen_text(7, 24, 55), " Unzip ALL to working directory ") << screen_dump();
    EXPECT_EQ(screen_text(8, 24, 55), " Restore zipped DIRECTORY(s)    ");
    EXPECT_EQ(screen_text(10, 24, 55), "      QUIT to Main Menu         ");
    EXPECT_EQ(screen_text(12, 23, 56), " This file contains directories   ");
    EXPECT_EQ(screen_text(13, 23, 56), " & cannot be selectively Unzipped ");
    EXPECT_EQ(screen_attr(12, 23), colours.box_border_attr);

    for (auto [steps, result] : std::vector<std::pair<std::vector<Step>, UnzipChoice>>{
             {{DOWN, ENTER, ENTER}, UnzipChoice::all},
             {{DOWN, ENTER, click(8, MENU_COL)}, UnzipChoice::restore},
             {{DOWN, ENTER, click(9, MENU_COL), UP, ENTER}, UnzipChoice::nothing}}) {
        test_screen_begin(true, 3);
        auto before = snapshot();
        EXPECT_EQ(run(steps), result);
        EXPECT_EQ(snapshot(), before);
    }
}

// A listing that cannot be used: a notice says why, nothing is offered for marking.
struct BadCase {
    const char *what;
    std::string listing;
    // False makes the recorder answer -1, and then it writes no listing whatever the next field
    // says.
    bool tool_starts;
    // False lets the tool start and end normally but leaves the redirection file untouched.
    bool writes;
    const char *told;
    const char *detail; // the line under it, or nullptr for none
};

class BadListing : public UnzipOptions, public ::testing::WithParamInterface<BadCase>
{
};

// Each case runs twice: once to read the notice while it waits, and once with a further Enter that
// closes it, to check the answer and the restored screen.
TEST_P(BadListing, ToldAndNothingRuns)
{
    const BadCase &c = GetParam();
    listing_text() = c.listing;
    start_result() = c.tool_starts ? 0 : -1;
    write_listing() = c.writes;
    run_until_waiting({DOWN, ENTER});
    EXPECT_NE(screen_text(6, 8, 78).find(c.told), std::string::npos) << screen_dump();
    if (c.detail) {
        // What the tool said stands under the problem.
        EXPECT_EQ(screen_text(7, 9, 8 + (int)strlen(c.detail)), c.detail) << screen_dump();
        // The detail takes row 7, so the prompt moves down one row.
        EXPECT_EQ(screen_text(8, 11, 26), "Press any key...");
    } else if (c.tool_starts) {
        EXPECT_EQ(screen_text(7, 11, 26), "Press any key...");
    }

    test_screen_begin(true, 3);
    auto before = snapshot();
    EXPECT_EQ(run({DOWN, ENTER, ENTER}), UnzipChoice::nothing);
    EXPECT_EQ(snapshot(), before);
}

// The no_member listing is complete, with both separators and a total, and only lacks names. The
// error text has no separator at all and therefore counts as a listing without an end. The long
// name has 16 characters, more than the 14 a list file entry is padded to.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadListing,
    ::testing::Values(
        BadCase{"tool_not_started", "", false, false, "The unzip tool could not run", nullptr},
        // The listing goes into the list file Kelva created empty: a tool that wrote
        // nothing leaves it empty, which reads as a listing that ends too soon.
        BadCase{"no_listing_file", "", true, false, listing_problem(ListingResult::no_end),
                nullptr},
        BadCase{"error_instead_of_listing", "\r\n  pkunzip: NOTES.ZIP: not a ZIP archive\r\n", true,
                true, listing_problem(ListingResult::no_end),
                "pkunzip: NOTES.ZIP: not a ZIP archive"},
        BadCase{"no_member", listing_of({}), true, true, listing_problem(ListingResult::no_member),
                nullptr},
        BadCase{"long_name", listing_of({"ABCDEFGHIJKLMNOP"}), true, true,
                listing_problem(ListingResult::long_name), nullptr}),
    [](const ::testing::TestParamInfo<BadCase> &p) { return std::string(p.param.what); });

// Calls unzip_options directly, since run always passes a mouse. The click lies on Quit, so
// reading it would give nothing; the answer all shows that Enter decided.
TEST_F(UnzipOptions, WithoutAMouseOnlyKeysAnswer)
{
    play({click(11, MENU_COL), key(KEY_ENTER)});
    EXPECT_EQ(unzip_options("C:\\pkunzip.exe", request_for(Operation::unzip, "MYFILES"), nullptr),
              UnzipChoice::all);
}

} // namespace
