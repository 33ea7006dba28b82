// The zip options: both menus (Esc ignored, wrap-around, clicks on items and on the blank
// line), every row of the result table, the notices and the windows closed afterwards.
#include "archive/zip_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/archive/op_fixture.h"
#include "screen/input.h"
#include "tests/archive/script.h"

using namespace op_test;

namespace
{

// Screen rows of the menu items: Create/Max 7, Add/Normal 8, Update/Fast 9,
// Include/Super Fast 10, Quit 12; the hit area's columns are 5..30.
constexpr int MENU_COL = 10;

struct ZipResult {
    int result;
    std::string options;
    std::string name;
};

class ZipOptions : public OpTest
{
protected:
    ZipResult run(const std::vector<Step> &steps)
    {
        play(steps);
        OperationRequest request = request_for(Operation::zip, "");
        ZipResult r;
        r.result = zip_options(&request, init_mouse());
        EXPECT_EQ(script_left(), 0) << "input left over";
        r.options = zip_switches(request.zip);
        r.name = request.archive;
        return r;
    }
    // Runs the menus over steps until the script runs out: they must still be waiting
    // (the screen is left as the user sees it then).
    void run_until_waiting(const std::vector<Step> &steps, MouseHandle mouse)
    {
        play(steps);
        OperationRequest request = request_for(Operation::zip, "");
        EXPECT_THROW(zip_options(&request, mouse), ScriptExhausted)
            << "the menus should still be waiting";
    }
    void archives()
    {
        write_file(root / "one.zip", "x");
        write_file(root / "two.zip", "x");
    }
};

// --- the result table -----------------------------------------------------------------

struct ResultCase {
    const char *what;
    bool with_archives;
    std::vector<Step> steps;
    int result;
    const char *options;
    const char *name;
};

class ZipOptionsResult : public ZipOptions, public ::testing::WithParamInterface<ResultCase>
{
};

TEST_P(ZipOptionsResult, FillsTheBuffers)
{
    const ResultCase &c = GetParam();
    if (c.with_archives)
        archives();
    ZipResult r = run(c.steps);
    EXPECT_EQ(r.result, c.result);
    if (c.result == 0) {
        EXPECT_EQ(r.options, c.options);
        EXPECT_EQ(r.name, c.name);
    }
}

const Step ENTER = key(KEY_ENTER);
const Step DOWN = key(KEY_DOWN);
const Step ANY = key(KEY_ESC); // answers a notice or the final prompt

INSTANTIATE_TEST_SUITE_P(
    Table, ZipOptionsResult,
    ::testing::Values(
        ResultCase{"create_normal_typed",
                   true,
                   {ENTER, DOWN, ENTER, text("MYFILES"), ENTER, ANY},
                   0,
                   "-a -en",
                   "MYFILES"},
        // Add: the archive list in mode 'y'; Enter marks ONE.ZIP and asks, F10 confirms.
        ResultCase{
            "add_picked", true, {DOWN, ENTER, ENTER, ENTER, key(KEY_F10), ANY}, 0, "-a -ex", "ONE"},
        ResultCase{"add_without_archives_typed",
                   false,
                   {DOWN, ENTER, ANY, DOWN, ENTER, text("NEW"), ENTER, ANY},
                   0,
                   "-a -en",
                   "NEW"},
        ResultCase{"update_picked_second",
                   true,
                   {DOWN, DOWN, ENTER, DOWN, DOWN, ENTER, DOWN, ENTER, key(KEY_F10), ANY},
                   0,
                   "-u -ef",
                   "TWO"},
        ResultCase{
            "update_without_archives_typed",
            false,
            {DOWN, DOWN, ENTER, ANY, key(KEY_UP), key(KEY_UP), ENTER, text("UPD"), ENTER, ANY},
            0,
            "-a -es",
            "UPD"},
        ResultCase{"include_typed_even_with_archives",
                   true,
                   {key(KEY_UP), key(KEY_UP), ENTER, key(KEY_UP), key(KEY_UP), ENTER, text("TREE"),
                    ENTER, ANY},
                   0,
                   "-rp -es",
                   "TREE"},
        ResultCase{"include_max_fills_the_buffer",
                   false,
                   {click(10, MENU_COL), click(7, MENU_COL), text("ABCDEFGH"), ENTER, ANY},
                   0,
                   "-rp -ex",
                   "ABCDEFGH"},
        ResultCase{"esc_in_name_field_goes_on",
                   false,
                   {ENTER, ENTER, text("KEEP"), key(KEY_ESC), ANY},
                   0,
                   "-a -ex",
                   "KEEP"},
        ResultCase{"quit_in_option_menu", true, {key(KEY_UP), ENTER}, 1, "", ""},
        ResultCase{"quit_in_compression_menu", false, {ENTER, click(12, MENU_COL)}, 1, "", ""},
        ResultCase{"empty_name", false, {ENTER, ENTER, ENTER, ANY}, 1, "", ""},
        ResultCase{"archive_list_left", true, {DOWN, ENTER, ENTER, key(KEY_ESC)}, 1, "", ""}),
    [](const ::testing::TestParamInfo<ResultCase> &p) { return std::string(p.param.what); });

// --- the menus --------------------------------------------------------------------------

TEST_F(ZipOptions, MenusShowTheirTextsDefinitionsAndHighlight)
{
    script_key(KEY_ESC); // ignored: the option menu stays
    // Stop inside the compression menu to look at it.
    run_until_waiting({key(KEY_ENTER)}, nullptr);
    EXPECT_EQ(screen_text(5, 50, 62), " Definitions ") << screen_dump();
    EXPECT_EQ(screen_text(5, 8, 27), " Select comperssion ") << screen_dump();
    EXPECT_EQ(screen_text(7, 5, 30), " Max compression          ");
    EXPECT_EQ(screen_attr(7, 5), swap_attr(colours.key_attr));
    EXPECT_EQ(screen_attr(8, 5), colours.help_attr);
    EXPECT_EQ(screen_text(12, 5, 30), "    Quit to Main Menu     ");
    EXPECT_EQ(screen_text(6, 38, 48), "Max:       ");
    EXPECT_EQ(screen_text(12, 38, 50), "Super Fast:  ");
    EXPECT_EQ(screen_text(7, 40, 68), "Smallest .zip file/Most time.");
}

TEST_F(ZipOptions, OptionMenuTitleTextsAndWrapAround)
{
    run_until_waiting({key(KEY_UP)}, nullptr); // from Create up to Quit
    EXPECT_EQ(screen_text(5, 9, 26), " Select an option ");
    EXPECT_EQ(screen_attr(5, 12), colours.prompt_attr);
    EXPECT_EQ(screen_text(7, 5, 30), " Create new zip file      ");
    EXPECT_EQ(screen_attr(7, 5), colours.help_attr);
    EXPECT_EQ(screen_attr(12, 5), swap_attr(colours.key_attr));
    EXPECT_EQ(screen_text(10, 5, 30), " Include sub_directories  ");
    EXPECT_EQ(screen_text(6, 38, 41), "Add:");
    EXPECT_EQ(screen_attr(6, 38), colours.box_border_attr);
    EXPECT_EQ(screen_text(13, 40, 64), "in the working directory.");
}

TEST_F(ZipOptions, DownFromQuitWrapsToCreate)
{
    // Up (to Quit), Down (back to Create), Enter: Create; then Quit in the compression menu.
    ZipResult r = run({key(KEY_UP), key(KEY_DOWN), key(KEY_ENTER), key(KEY_UP), key(KEY_ENTER)});
    EXPECT_EQ(r.result, 1);
}

TEST_F(ZipOptions, ClickOnTheBlankLineChoosesNothing)
{
    // Row 11 lies between Include and Quit: nothing is chosen, the highlight stays on Create.
    run_until_waiting({click(11, MENU_COL)}, init_mouse());
    EXPECT_EQ(screen_attr(7, 5), swap_attr(colours.key_attr));
    EXPECT_EQ(screen_text(7, 5, 30), " Create new zip file      ");
}

TEST_F(ZipOptions, WithoutAMouseClicksAreNotRead)
{
    // A click is scripted but no mouse handle is given: Enter decides (Create, Max).
    play({click(12, MENU_COL), key(KEY_ENTER), key(KEY_ENTER), text("K"), key(KEY_ENTER), ANY});
    OperationRequest request = request_for(Operation::zip, "");
    EXPECT_EQ(zip_options(&request, nullptr), 0);
    EXPECT_EQ(zip_switches(request.zip), "-a -ex");
}

TEST_F(ZipOptions, ClickThatClosedANoticeChoosesNothingInTheNextMenu)
{
    // Update without archives: the notice is closed by a click that lies on " Normal
    // compression " of the menu that opens next; that menu waits for its own input.
    run_until_waiting({key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), click(8, MENU_COL)},
                      init_mouse());
    EXPECT_EQ(screen_text(5, 8, 27), " Select comperssion ") << screen_dump();
    EXPECT_EQ(screen_attr(7, 5), swap_attr(colours.key_attr));
}

TEST_F(ZipOptions, NoArchiveNoticeThenCompressionThenNameBox)
{
    run_until_waiting({key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER)}, nullptr);
    EXPECT_EQ(screen_text(6, 9, 43), "No existing zip files in directory.");
    EXPECT_EQ(screen_text(7, 11, 47), "Press any key to create new zip file.");
    EXPECT_EQ(screen_attr(6, 9), colours.prompt_attr);
}

TEST_F(ZipOptions, NameBoxHintAndFinalPrompt)
{
    run_until_waiting({key(KEY_ENTER), key(KEY_ENTER), text("MYFILES"), key(KEY_ENTER)}, nullptr);
    // The final prompt over the name box (and over its key-hint row); the hint box is gone.
    EXPECT_EQ(screen_text(9, 12, 34), "Press any key to ZIP...") << screen_dump();
    EXPECT_EQ(screen_text(6, 9, 22), "Zip file name:");
    EXPECT_EQ(screen_text(6, 24, 35), "MYFILES .zip");
    EXPECT_EQ(screen_text(7, 45, 67).find("Done, Zip it!"), std::string::npos);
}

TEST_F(ZipOptions, HintBoxShownWhileTyping)
{
    run_until_waiting({key(KEY_ENTER), key(KEY_ENTER), text("AB")}, nullptr);
    EXPECT_EQ(screen_text(7, 45, 67), "<ENTER> - Done, Zip it!");
    EXPECT_EQ(screen_text(6, 24, 35), "AB      .zip");
    EXPECT_EQ(screen_text(8, 9, 37), "\x11- -\x10 <Home> <End> <Del> <BS>");
    EXPECT_EQ(screen_attr(6, 24), colours.box_border_attr);
}

TEST_F(ZipOptions, EmptyNameNotice)
{
    run_until_waiting({key(KEY_ENTER), key(KEY_ENTER), key(KEY_ENTER)}, nullptr);
    EXPECT_EQ(screen_text(6, 9, 25), "No filename given");
    EXPECT_EQ(screen_attr(6, 9), colours.alert_attr);
    EXPECT_EQ(screen_text(7, 11, 26), "Press any key...");
}

TEST_F(ZipOptions, EveryWindowClosedWhateverTheResult)
{
    archives();
    for (const std::vector<Step> &steps : {std::vector<Step>{ENTER, ENTER, text("N"), ENTER, ANY},
                                           std::vector<Step>{key(KEY_UP), ENTER},
                                           std::vector<Step>{DOWN, ENTER, ENTER, key(KEY_TAB)},
                                           std::vector<Step>{ENTER, ENTER, ENTER, ANY}}) {
        test_screen_begin(true, 3);
        WindowHandle backdrop =
            open_window(PAGE_BORDERLESS, 0, 0, 80, 25, colours.backdrop_attr, 0);
        wn_puts(backdrop, 10, 10, "underneath");
        auto before = snapshot();
        play(steps);
        OperationRequest request = request_for(Operation::zip, "");
        zip_options(&request, init_mouse());
        EXPECT_EQ(snapshot(), before) << screen_dump();
        wn_close(backdrop);
    }
}

} // namespace
