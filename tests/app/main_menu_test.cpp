// The main menu and the quit box on the test backend: moving and wrapping the
// highlight, the description boxes, ignored keys, clicks on item texts and beside
// them, the quit box answered by key and by click. The menu is given a recorder in
// place of the browser, which also looks at the screen while an operation runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "testkit/test_backend.h"

namespace
{

struct BrowseCall {
    Operation operation;
    bool mouse;
    std::string row3;       // under the bar while the operation runs
    uint8_t highlight_attr; // the chosen item's first cell
};
std::vector<BrowseCall> calls;

const int TEXT_COL[5] = {3, 12, 22, 33, 49}; // screen column of each item's text
const int BOX_COL[5] = {2, 11, 21, 32, 48};  // left border of each description box
const char *const BOX_FIRST[5] = {"Put files into", "View details of", " Extract files",
                                  "   Convert a", "  Quit Kelva"};

// Stands in for the browser controller.
void record_browse(Operation operation, MouseHandle mouse)
{
    int item = operation == Operation::zip     ? 0
               : operation == Operation::view  ? 1
               : operation == Operation::unzip ? 2
                                               : 3;
    calls.push_back({operation, mouse != nullptr, screen_text(3), screen_attr(2, TEXT_COL[item])});
}

const std::string BACKDROP_ROW(80, '\xB2');

class MainMenuTest : public ::testing::Test
{
protected:
    void SetUp() override { start(true); }
    void start(bool mouse)
    {
        calls.clear();
        test_screen_begin(mouse);
        clear_screen(0x03);
        backdrop = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, colours.backdrop_attr, 0);
        paint_backdrop(backdrop);
        before = screen_dump();
    }
    // Runs the menu; the script must end with a confirmed quit.
    void run_menu()
    {
        main_menu(record_browse);
        EXPECT_EQ(script_left(), 0);
        EXPECT_EQ(open_window_count(), 1) << "the menu closes its windows";
        EXPECT_EQ(screen_dump(), before) << "the frame is whole again";
    }
    WindowHandle backdrop = nullptr;
    std::string before;
};

// The item shown highlighted on the bar; -1 for none, -2 for several.
int highlighted()
{
    int found = -1;
    for (int i = 0; i < 5; i++)
        if (screen_attr(2, TEXT_COL[i]) == swap_attr(colours.menu_attr))
            found = found == -1 ? i : -2;
    return found;
}

// Scripts a check that item is highlighted with its description box open, alone.
void expect_current(int item)
{
    script_check([item] {
        EXPECT_EQ(highlighted(), item) << screen_dump();
        EXPECT_EQ(screen_char(3, BOX_COL[item]), 201) << screen_dump();
        EXPECT_EQ(screen_text(4, BOX_COL[item] + 2,
                              BOX_COL[item] + 1 + static_cast<int>(strlen(BOX_FIRST[item]))),
                  BOX_FIRST[item]);
        int boxes = 0;
        for (int c = 0; c < 80; c++)
            boxes += screen_char(3, c) == 201;
        EXPECT_EQ(boxes, 1) << screen_dump();
    });
}

void quit_from_quit_item()
{
    script_key(KEY_ENTER);
    script_key(key_for_char('y'));
}

TEST_F(MainMenuTest, StartsOnZipAndWrapsBothWays)
{
    expect_current(0);
    for (int i = 1; i <= 5; i++) {
        script_key(KEY_RIGHT);
        expect_current(i % 5);
    }
    script_key(KEY_LEFT);
    expect_current(4);
    script_key(KEY_LEFT);
    expect_current(3);
    script_key(KEY_RIGHT);
    quit_from_quit_item();
    run_menu();
    EXPECT_TRUE(calls.empty());
}

TEST_F(MainMenuTest, OtherKeysChangeNothing)
{
    script_key(KEY_RIGHT);
    for (uint16_t key : {KEY_ESC, KEY_UP, KEY_DOWN, KEY_TAB, key_for_char('q'), KEY_F10}) {
        script_key(key);
        expect_current(1);
    }
    script_key(KEY_LEFT);
    script_key(KEY_LEFT);
    quit_from_quit_item();
    run_menu();
    EXPECT_TRUE(calls.empty());
}

TEST_F(MainMenuTest, EnterRunsTheOperationAndTheItemStaysCurrent)
{
    script_keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
    expect_current(3); // back from the browser: same item, box again
    script_keys({KEY_LEFT, KEY_LEFT, KEY_ENTER, KEY_LEFT, KEY_LEFT});
    quit_from_quit_item();
    run_menu();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, Operation::zip_to_exe);
    EXPECT_EQ(calls[1].operation, Operation::view);
    EXPECT_TRUE(calls[0].mouse);
    EXPECT_EQ(calls[0].highlight_attr, swap_attr(colours.menu_attr));
    EXPECT_EQ(calls[0].row3, BACKDROP_ROW) << "no description box while browsing";
}

// A click on an item's text chooses it at once; beside the texts or off the bar nothing.
TEST_F(MainMenuTest, ClicksOnTheBar)
{
    struct Case {
        int row, col;
        int item; // -1: nothing chosen
    } cases[] = {{2, 22, 2}, {2, 28, 2}, {2, 29, -1}, {3, 22, -1}, {2, 3, 0},
                 {2, 7, 0},  {2, 8, -1}, {2, 12, 1},  {2, 17, 1},  {2, 33, 3},
                 {2, 44, 3}, {2, 0, -1}, {2, 79, -1}};
    const Operation item_operation[] = {Operation::zip, Operation::view, Operation::unzip,
                                        Operation::zip_to_exe};
    for (const Case &c : cases) {
        start(true);
        script_click(c.row, c.col);
        expect_current(c.item < 0 ? 0 : c.item);
        script_click(2, 49);
        script_key(key_for_char('y'));
        run_menu();
        if (c.item < 0) {
            EXPECT_TRUE(calls.empty()) << c.row << "," << c.col;
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.row << "," << c.col;
            EXPECT_EQ(calls[0].operation, item_operation[c.item]);
        }
    }
}

TEST_F(MainMenuTest, ClickOnQuitOpensTheQuitBox)
{
    script_click(2, 50);
    script_check([] {
        EXPECT_EQ(screen_text(6, 31, 51), " Quit Kelva?    Y / N");
        EXPECT_EQ(screen_char(5, 28), 201);
        EXPECT_EQ(screen_char(7, 55), 188);
        EXPECT_EQ(screen_attr(6, 31), colours.prompt_attr);
        EXPECT_EQ(screen_attr(6, 47), colours.prompt_key_attr);
        EXPECT_EQ(screen_attr(6, 51), colours.prompt_key_attr);
        EXPECT_EQ(screen_attr(5, 28), colours.box_border_attr);
        EXPECT_EQ(highlighted(), 4);
    });
    script_key(key_for_char('n'));
    expect_current(4); // cancelled: the Quit description comes back
    script_click(2, 54);
    script_key(key_for_char('Y'));
    run_menu();
}

// Every answer of the quit box: only Y, by key in either case or by a click on
// columns 46-48 of row 6, quits. A click elsewhere on row 6 is dropped and the
// wait goes on; one on another row is dropped and the keyboard read.
TEST_F(MainMenuTest, QuitBoxAnswers)
{
    struct Answer {
        std::vector<int> clicks; // (row, col) pairs
        uint16_t key;            // 0: none
        bool quits;
    } answers[] = {
        {{}, key_for_char('y'), true},
        {{}, key_for_char('Y'), true},
        {{}, key_for_char('n'), false},
        {{}, KEY_ESC, false},
        {{}, KEY_ENTER, false},
        {{}, KEY_F10, false},
        {{6, 46}, 0, true},
        {{6, 47}, 0, true},
        {{6, 48}, 0, true},
        {{6, 50}, 0, false},
        {{6, 52}, 0, false},
        {{6, 49, 6, 45, 6, 53}, key_for_char('y'), true},
        {{7, 47}, key_for_char('n'), false},
        {{6, 49}, KEY_ESC, false},
    };
    for (const Answer &a : answers) {
        start(true);
        script_key(KEY_LEFT);
        script_key(KEY_ENTER);
        for (size_t i = 0; i + 1 < a.clicks.size(); i += 2)
            script_click(a.clicks[i], a.clicks[i + 1]);
        if (a.key)
            script_key(a.key);
        if (!a.quits) {
            expect_current(4);
            quit_from_quit_item();
        }
        run_menu();
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(MainMenuTest, WithoutMouseOnlyKeysAreRead)
{
    start(false);
    script_click(2, 22); // no mouse driver: never seen
    script_keys({KEY_RIGHT, KEY_ENTER});
    script_keys({KEY_LEFT, KEY_LEFT});
    quit_from_quit_item();
    run_menu();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, Operation::view);
    EXPECT_FALSE(calls[0].mouse);
}

} // namespace
