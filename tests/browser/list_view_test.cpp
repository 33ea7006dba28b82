// The scrolling name lists: line and page moves through a directory list (10 rows) and
// a file list (16 rows), the bar's columns, and moves refused at their limit.
#include <gtest/gtest.h>

#include "browser/panels.h"
#include "tests/browser/browser_fixtures.h"

namespace
{

// The view and the calls a panel makes, on one list window.
struct View {
    WindowHandle window;
    ListView list;

    void down() { list_step(window, &list, Direction::down, 1); }
    void up() { list_step(window, &list, Direction::up, 1); }
    void page_down() { list_page(window, &list, Direction::down); }
    void page_up() { list_page(window, &list, Direction::up); }
    int position() const { return list.index + 1; } // 1-based, as the user counts
    int row() const { return list.row; }
};

// Directory window interior: screen rows 10-19, columns 2-16; names from column 4.
std::string dir_row(int r)
{
    return screen_trimmed(10 + r, 4, 16);
}
bool dir_bar_on(int r)
{
    return row_attr_is(10 + r, 3, 15, BAR);
}
int dir_bar_row()
{
    int found = -1;
    for (int r = 0; r < 10; r++)
        if (dir_bar_on(r))
            found = found == -1 ? r : -2;
    return found;
}

class DirListView : public ::testing::Test
{
protected:
    TestDirs dirs;
    WindowHandle window = nullptr;
    View view{};

    void show(int n)
    {
        test_screen_begin(false);
        dirs.numbered(n);
        window = open_dir_window();
        // The first page and the bar on row 0, as a scan paints them.
        for (int r = 0; r < 10 && r < n; r++)
            wn_puts(window, r, 2, dirs.list[r]->name);
        wn_putca(window, 0, 1, ' ', swap_attr(colours.panel_attr));
        wn_putsa(window, 0, 2, dirs.list[0]->name, swap_attr(colours.panel_attr));
        list_pad(3, window, 0, swap_attr(colours.panel_attr));
        view = View{window, directory_list_view(dirs.list, n)};
    }
    void expect_rows(int first_entry, int rows_shown)
    {
        for (int r = 0; r < 10; r++) {
            char name[16] = "";
            if (r < rows_shown)
                snprintf(name, sizeof name, "D%02d", first_entry + r);
            EXPECT_EQ(dir_row(r), name) << "row " << r << "\n" << screen_dump();
        }
    }
    void expect_state(int position, int row)
    {
        EXPECT_EQ(view.position(), position);
        EXPECT_EQ(view.row(), row);
        EXPECT_EQ(dir_bar_row(), row) << screen_dump();
    }
};

TEST_F(DirListView, DownFromTheBottomRowScrollsOneRow)
{
    show(25);
    for (int i = 0; i < 9; i++)
        view.down();
    expect_state(10, 9);
    expect_rows(1, 10);

    view.down();
    expect_state(11, 9);
    expect_rows(2, 10);
    EXPECT_EQ(dir_row(9), "D11");
    EXPECT_TRUE(row_attr_is(10 + 8, 3, 15, PANEL)); // the old bar row went back to normal
}

TEST_F(DirListView, PageDownTwiceThenPageUpThreeTimes)
{
    show(25);
    for (int i = 0; i < 9; i++)
        view.down();

    view.page_down();
    expect_rows(11, 10);
    expect_state(20, 9);

    view.page_down();
    expect_rows(21, 5); // rows 5 to 9 blank
    expect_state(25, 4);

    view.page_up(); // bar below the top row: only the bar moves
    expect_rows(21, 5);
    expect_state(21, 0);
    EXPECT_TRUE(row_attr_is(14, 3, 15, PANEL));

    view.page_up();
    expect_rows(11, 10);
    expect_state(11, 0);

    view.page_up();
    expect_rows(1, 10);
    expect_state(1, 0);
}

TEST_F(DirListView, UpAfterAScrollInsertsTheTopRow)
{
    show(25);
    for (int i = 0; i < 10; i++)
        view.down(); // row 0 shows D02
    for (int i = 0; i < 9; i++)
        view.up();
    expect_state(2, 0);
    expect_rows(2, 10);

    view.up();
    expect_state(1, 0);
    expect_rows(1, 10); // D11 dropped off the bottom
}

TEST_F(DirListView, PageDownOnAShortListMovesTheBarOnly)
{
    show(5);
    view.page_down();
    expect_state(5, 4);
    expect_rows(1, 5);
    for (int r = 0; r < 4; r++)
        EXPECT_TRUE(row_attr_is(10 + r, 3, 15, PANEL)) << r;

    view.page_up();
    expect_state(1, 0);
}

TEST_F(DirListView, AMoveAtItsLimitChangesNothing)
{
    show(5);
    std::string before = screen_dump();
    view.up();
    expect_state(1, 0);
    EXPECT_EQ(screen_dump(), before);

    view.page_down();
    before = screen_dump();
    view.down();
    expect_state(5, 4);
    EXPECT_EQ(screen_dump(), before);
}

TEST_F(DirListView, AClickMoveGoesStraightToTheRow)
{
    show(25);
    list_step(window, &view.list, Direction::down, 6);
    expect_state(7, 6);
    expect_rows(1, 10);
    list_step(window, &view.list, Direction::up, 4);
    expect_state(3, 2);
    // A move that would leave the list does nothing, however far it goes.
    std::string before = screen_dump();
    list_step(window, &view.list, Direction::down, 23);
    list_step(window, &view.list, Direction::up, 3);
    expect_state(3, 2);
    EXPECT_EQ(screen_dump(), before);
}

// The bar of a directory row covers columns 1 to 13 whatever the name's length.
TEST(ListViewBar, DirectoryBarCoversColumns1To13)
{
    for (const char *name : {"A", "ABCDEFGH", "ABCDEFGH.XYZ"}) {
        test_screen_begin(false);
        TestDirs dirs;
        dirs.add("FIRST");
        dirs.add(name);
        WindowHandle w = open_dir_window();
        View view{w, directory_list_view(dirs.list, 2)};
        view.down();
        EXPECT_TRUE(row_attr_is(11, 3, 15, BAR)) << name << "\n" << screen_dump();
        EXPECT_EQ(screen_attr(11, 2), PANEL) << name;  // column 0 untouched
        EXPECT_EQ(screen_attr(11, 16), PANEL) << name; // column 14 untouched
        EXPECT_EQ(screen_trimmed(11, 4, 16), name);
        EXPECT_TRUE(row_attr_is(10, 3, 15, PANEL)) << name;
        EXPECT_EQ(screen_trimmed(10, 4, 16), "FIRST");
    }
}

// File list window interior: screen rows 5-20, columns 61-77; names from column 63,
// the mark in column 76.
TEST(ListViewFiles, TwentyEntriesFillSixteenRowsAndScrollToTheRest)
{
    test_screen_begin(false);
    TestFiles files;
    files.numbered(20);
    files.storage[1].text[MARK_BYTE] = MARK;
    WindowHandle w = open_file_window();
    list_fill(files.list, w);
    for (int r = 0; r < 16; r++) {
        char name[16];
        snprintf(name, sizeof name, "F%02d", r + 1);
        EXPECT_EQ(screen_trimmed(5 + r, 63, 75), name) << r;
        EXPECT_TRUE(row_attr_is(5 + r, 61, 77, PANEL)) << r; // nothing highlighted
    }
    EXPECT_EQ(screen_char(6, 76), 0x11); // a mark shows in column 15
    EXPECT_EQ(screen_char(21, 62), 205); // the bottom border: nothing past row 15

    View view{w, file_list_view(files.list, 20)};
    for (int i = 0; i < 15; i++)
        view.down();
    EXPECT_EQ(view.row(), 15);
    EXPECT_EQ(screen_trimmed(5, 63, 75), "F01");
    view.down();
    EXPECT_EQ(view.position(), 17);
    EXPECT_EQ(view.row(), 15);
    EXPECT_EQ(screen_trimmed(5, 63, 75), "F02");
    EXPECT_EQ(screen_trimmed(20, 63, 75), "F17");
    for (int i = 0; i < 3; i++)
        view.down();
    EXPECT_EQ(view.position(), 20);
    EXPECT_EQ(screen_trimmed(20, 63, 75), "F20");
    EXPECT_EQ(screen_trimmed(5, 63, 75), "F05");

    // The file bar covers columns 1 to 15, the mark cell included.
    view.page_up();
    view.page_up();
    EXPECT_EQ(view.position(), 1);
    view.down();
    EXPECT_TRUE(row_attr_is(6, 62, 76, BAR)) << screen_dump();
    EXPECT_EQ(screen_char(6, 76), 0x11);
    EXPECT_EQ(screen_attr(6, 61), PANEL);
    EXPECT_EQ(screen_attr(6, 77), PANEL);
}

TEST(ListViewFiles, PageDownFromTheBottomRowShowsTheRestOfTheList)
{
    test_screen_begin(false);
    TestFiles files;
    files.numbered(20);
    WindowHandle w = open_file_window();
    list_fill(files.list, w);
    View view{w, file_list_view(files.list, 20)};
    view.page_down();
    EXPECT_EQ(view.position(), 16);
    EXPECT_EQ(view.row(), 15);
    view.page_down();
    EXPECT_EQ(view.position(), 20);
    EXPECT_EQ(view.row(), 3);
    EXPECT_EQ(screen_trimmed(5, 63, 75), "F17");
    EXPECT_EQ(screen_trimmed(8, 63, 75), "F20");
    EXPECT_TRUE(row_attr_is(8, 62, 76, BAR));
    EXPECT_EQ(screen_trimmed(9, 61, 77), "");
}

} // namespace
