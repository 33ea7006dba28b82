// The window layer on the in-memory screen: geometry of both page codes,
// clipping, titles, wn_printf, row insertion and deletion, stacking, saved
// regions and the text cursor.
#include <gtest/gtest.h>

#include "testkit/test_backend.h"
#include "screen/screen.h"

#include <type_traits>

// The layer's state is the layer's: what screen.h shows of it cannot be written past the
// operations that keep windows, cursor and colours in step.
template <typename T> constexpr bool read_only = std::is_const_v<std::remove_reference_t<T>>;
// decltype of a plain name gives its declared type, and a reference type is never const itself, so
// the trait strips the reference before asking. If one of these four names became writable, the
// build would stop here rather than a test failing.
static_assert(read_only<decltype(screen_cells)> && read_only<decltype(text_cursor)> &&
              read_only<decltype(colours)> && read_only<decltype(video_mode)>);

namespace
{

class WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the clear writes to the screen that this call sets up. Two tests each
        // expect exactly one bell, so the count has to start afresh here when they run in one
        // process.
        test_screen_begin();
        // Tests recognise cells that no window covers by this 0x03, so changing it breaks the
        // checks outside window edges and after the last close.
        clear_screen(0x03);
    }
};

// Copies the whole screen for comparisons.
struct Snapshot {
    Cell cells[SCREEN_ROWS][SCREEN_COLS];
};

// Returned by value, so later output cannot alter a picture already taken.
Snapshot snapshot()
{
    Snapshot s;
    for (int r = 0; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++)
            s.cells[r][c] = screen_cells[r][c];
    return s;
}

// Compares character and attribute of each cell and stops at the first difference. The text cursor
// is not part of a snapshot, so a test that cares about it must check it separately.
bool same(const Snapshot &a, const Snapshot &b)
{
    for (int r = 0; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++)
            if (a.cells[r][c].ch != b.cells[r][c].ch || a.cells[r][c].attr != b.cells[r][c].attr)
                return false;
    return true;
}

TEST_F(WindowsTest, BorderedGeometryAndInteriorOrigin)
{
    // The arguments are page, row, column, width, height, attribute and border attribute. Width
    // and height count the interior only, so the border ends at column 28 + 26 + 1 = 55 and row 5
    // + 1 + 1 = 7.
    WindowHandle w = open_window(PAGE_BORDERED, 5, 28, 26, 1, 0x5F, 0x7F);
    ASSERT_NE(w, nullptr);
    // The codes checked here are the double-line box characters of code page 437.
    EXPECT_EQ(screen_char(5, 28), 201);
    EXPECT_EQ(screen_char(5, 55), 187);
    EXPECT_EQ(screen_char(7, 28), 200);
    EXPECT_EQ(screen_char(7, 55), 188);
    EXPECT_EQ(screen_char(5, 40), 205);
    EXPECT_EQ(screen_char(6, 28), 186);
    EXPECT_EQ(screen_attr(6, 28), 0x7F);
    // screen_text includes both end columns: 54 - 29 + 1 = 26 cells.
    EXPECT_EQ(screen_text(6, 29, 54), std::string(26, ' '));
    EXPECT_EQ(screen_attr(6, 29), 0x5F);
    EXPECT_EQ(screen_char(8, 28), ' '); // nothing below the border
    EXPECT_EQ(screen_attr(8, 28), 0x03);
    // Window positions count from the interior's first cell, here row 6, column 29, so column 18
    // lands on screen column 47.
    wn_putsa(w, 0, 18, "Y", 0x5A);
    EXPECT_EQ(screen_char(6, 47), 'Y');
    EXPECT_EQ(screen_attr(6, 47), 0x5A);
    wn_puts(w, 0, 0, "a"); // the window's own attribute is unchanged by wn_putsa
    EXPECT_EQ(screen_attr(6, 29), 0x5F);
}

TEST_F(WindowsTest, BorderlessGeometry)
{
    // Without a border the given position is itself the first interior cell, and 78 columns from
    // column 1 end at column 78. The neighbours on all four sides must keep the cleared attribute.
    WindowHandle w = open_window(PAGE_BORDERLESS, 2, 1, 78, 1, 0x71, 0x13);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(screen_attr(2, 0), 0x03);
    EXPECT_EQ(screen_attr(2, 1), 0x71);
    EXPECT_EQ(screen_attr(2, 78), 0x71);
    EXPECT_EQ(screen_attr(2, 79), 0x03);
    EXPECT_EQ(screen_attr(1, 1), 0x03);
    EXPECT_EQ(screen_attr(3, 1), 0x03);
    wn_puts(w, 0, 2, " Zip ");
    EXPECT_EQ(screen_text(2, 3, 7), " Zip ");
}

TEST_F(WindowsTest, WindowsThatDoNotFitAreRefused)
{
    // The border counts towards the fit: 78x23 bordered takes the full 80x25, while 79 wide would
    // need 81 columns and 24 high would need 26 rows. A borderless window may use all 80x25, but
    // only from the corner.
    struct Case {
        int page, row, col, width, height;
        bool fits;
    } cases[] = {
        {PAGE_BORDERLESS, 0, 0, 80, 25, true},  {PAGE_BORDERLESS, 0, 1, 80, 25, false},
        {PAGE_BORDERLESS, 1, 0, 80, 25, false}, {PAGE_BORDERED, 0, 0, 78, 23, true},
        {PAGE_BORDERED, 0, 0, 79, 23, false},   {PAGE_BORDERED, 0, 0, 78, 24, false},
    };
    for (const Case &c : cases) {
        WindowHandle w = open_window(c.page, c.row, c.col, c.width, c.height, 0x17, 0x1B);
        EXPECT_EQ(w != nullptr, c.fits)
            << c.page << " " << c.row << "," << c.col << " " << c.width << "x" << c.height;
        if (w)
            wn_close(w);
    }
    // Refused windows must not be counted as open either.
    EXPECT_EQ(open_window_count(), 0);
}

TEST_F(WindowsTest, TextIsClippedAndRowsBeyondTheInteriorIgnored)
{
    WindowHandle w = open_window(PAGE_BORDERED, 2, 2, 25, 16, 0x17, 0x1B);
    Snapshot before = snapshot();
    // Taken literally, row 16 would be screen row 2 + 1 + 16 = 19, which is the bottom border.
    wn_puts(w, 16, 0, "outside"); // row 16 of a 16-row window: nothing changes
    EXPECT_TRUE(same(before, snapshot()));
    // Column 10 is screen column 13 and the interior ends at 27, which leaves 15 cells: A to O.
    wn_puts(w, 0, 10, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(screen_text(3, 13, 27), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(screen_char(3, 28), 186); // the right border stays
}

TEST_F(WindowsTest, TitlePlacement)
{
    WindowHandle back = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, 0x13, 0);
    // Thirteen characters on 80 columns leave 67 blanks. The odd one goes to the left, so the
    // title starts at column 34 and not 33.
    wn_titlea(back, "    Kelva    ", 0x4F);
    EXPECT_EQ(screen_text(0, 34, 46), "    Kelva    ");
    EXPECT_EQ(screen_attr(0, 34), 0x4F);
    EXPECT_EQ(screen_attr(0, 33), 0x13);
    EXPECT_EQ(screen_attr(0, 47), 0x13);

    WindowHandle list = open_window(PAGE_BORDERED, 4, 60, 17, 10, 0x17, 0x1B);
    // A bordered window is centred over its full width with the border: (17 + 2 - 11) / 2 = 4, so
    // the title starts at column 60 + 4 = 64.
    wn_title(list, " FILE LIST ");
    EXPECT_EQ(screen_text(4, 64, 74), " FILE LIST ");
    EXPECT_EQ(screen_attr(4, 64), 0x1B);
    wn_titlea(list, " FILE LIST ", 0x70);
    EXPECT_EQ(screen_attr(4, 64), 0x70);
    wn_title(list, " FILE LIST "); // border attribute kept by wn_titlea
    EXPECT_EQ(screen_attr(4, 64), 0x1B);

    Snapshot before = snapshot();
    wn_title(list, "12345678901234567890"); // 20 > 17 + 2: not written
    EXPECT_TRUE(same(before, snapshot()));
}

TEST_F(WindowsTest, PrintfControlCharactersAndScrolling)
{
    WindowHandle w = open_window(PAGE_BORDERED, 0, 0, 10, 3, 0x17, 0x1B);
    // After "cd" the column is 2. Three backspaces stop at column 0 instead of climbing to the row
    // above, X goes there, and the carriage return lets "yz" overwrite both cells.
    wn_printf(w, "ab\ncd\x08\x08\x08X\ryz");
    EXPECT_EQ(screen_text(1, 1, 10), "ab        ");
    EXPECT_EQ(screen_text(2, 1, 10), "yz        ");
    // Output continues where the last call stopped, in the second row. The first line feed reaches
    // the third row and the second one scrolls, which pushes "ab" out at the top.
    wn_printf(w, "\n%s\n", "row3"); // past the last row: the interior scrolls
    EXPECT_EQ(screen_text(1, 1, 10), "yz        ");
    EXPECT_EQ(screen_text(2, 1, 10), "row3      ");
    EXPECT_EQ(screen_text(3, 1, 10), "          ");
    wn_printf(w, "0123456789ABC"); // no wrap: dropped at the right edge
    EXPECT_EQ(screen_text(3, 1, 10), "0123456789");
    EXPECT_EQ(screen_char(3, 11), 186);
    EXPECT_EQ(screen_text(2, 1, 10), "row3      ");
    // From column 0 the tab moves to column 8, which is screen column 9 inside the border.
    wn_printf(w, "\r\tT\x07");
    EXPECT_EQ(screen_char(3, 9), 'T');
    EXPECT_EQ(bells_rung(), 1);
}

TEST_F(WindowsTest, InsertAndDeleteRows)
{
    WindowHandle two = open_window(PAGE_BORDERLESS, 0, 0, 5, 2, 0x17, 0);
    wn_puts(two, 0, 0, "one");
    wn_puts(two, 1, 0, "two");
    // The new row pushes "two" off the bottom; the window does not grow.
    wn_insrow(two, 1);
    EXPECT_EQ(screen_text(0, 0, 4), "one  ");
    EXPECT_EQ(screen_text(1, 0, 4), "     ");

    WindowHandle ten = open_window(PAGE_BORDERED, 5, 10, 4, 10, 0x17, 0x1B);
    // The line feed goes before each digit except the first. One after the last digit would scroll
    // the 0 away.
    for (int r = 0; r < 10; r++)
        wn_printf(ten, "%s%d", r ? "\n" : "", r);
    // Digits 1 to 9 move up to screen rows 6 to 14, and row 15, the last interior row, turns
    // blank.
    wn_delrow(ten, 0);
    for (int r = 0; r < 9; r++)
        EXPECT_EQ(screen_char(6 + r, 11), '1' + r);
    EXPECT_EQ(screen_text(15, 11, 14), "    ");
    EXPECT_EQ(screen_char(16, 11), 205); // the border is not scrolled
    // Row 2 is screen row 8, where the 3 stood. 3 to 9 move down by one, and the blank last row is
    // what drops out.
    wn_insrow(ten, 2);
    EXPECT_EQ(screen_text(8, 11, 14), "    ");
    EXPECT_EQ(screen_char(9, 11), '3');
    EXPECT_EQ(screen_char(15, 11), '9');
}

TEST_F(WindowsTest, SwapAttr)
{
    // The low three bits change places with bits 4 to 6, while bits 3 and 7 stay. So 0x0F gives
    // 0x78, where a plain swap of the hex digits would give 0xF0. Doing it twice gives the start
    // value.
    struct {
        uint16_t in, out;
    } cases[] = {{0x71, 0x17}, {0x17, 0x71}, {0x07, 0x70},
                 {0x0F, 0x78}, {0x7A, 0x2F}, {0xCE, 0xEC}};
    for (auto c : cases) {
        EXPECT_EQ(swap_attr(c.in), c.out);
        EXPECT_EQ(swap_attr(swap_attr(c.in)), c.in);
    }
}

TEST_F(WindowsTest, MonoColoursReplaceEverySlot)
{
    use_mono_colours();
    EXPECT_EQ(colours.backdrop_attr, 0x70);
    EXPECT_EQ(colours.title_attr, 0x78);
    EXPECT_EQ(colours.menu_attr, 0x07);
    EXPECT_EQ(colours.alert_attr, 0x0F);
    use_colour_colours();
    EXPECT_EQ(colours.backdrop_attr, 0x13);
}

// Three overlapping windows closed in every order leave the screen as it was.
TEST_F(WindowsTest, ClosingInAnyOrderRestoresTheScreen)
{
    // All six orders of three windows. The backdrop stays open throughout, hence the final count
    // of 1.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    WindowHandle back = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, 0x13, 0);
    for (int r = 0; r < 25; r++)
        wn_puts(back, r, 0, "The quick brown fox jumps over the lazy dog 0123456789");
    Snapshot before = snapshot();
    for (const auto &order : orders) {
        WindowHandle w[3];
        w[0] = open_window(PAGE_BORDERED, 3, 5, 20, 8, 0x17, 0x1B);
        wn_puts(w[0], 1, 1, "first");
        w[1] = open_window(PAGE_BORDERED, 6, 15, 20, 8, 0x78, 0x7F);
        wn_puts(w[1], 1, 1, "second");
        w[2] = open_window(PAGE_BORDERLESS, 8, 10, 30, 3, 0x4F, 0);
        wn_puts(w[2], 0, 0, "third");
        // Window row 7 is screen row 11, where columns 15 to 18 of this text lie under the second
        // window. The raise also makes the stacking differ from the opening order before any
        // window is closed.
        wn_puts(w[0], 7, 0, "written under"); // raises the first over the others
        for (int i : order) {
            wn_close(w[i]);
        }
        EXPECT_TRUE(same(before, snapshot())) << order[0] << order[1] << order[2] << "\n"
                                              << screen_dump();
    }
    EXPECT_EQ(open_window_count(), 1);
}

TEST_F(WindowsTest, OutputRaisesACoveredWindowAndRedrawsTheOthersBeneath)
{
    // a and b share only row 1, columns 5 to 9, so those five cells tell which of the two is on
    // top.
    WindowHandle a = open_window(PAGE_BORDERLESS, 0, 0, 10, 2, 0x17, 0);
    wn_puts(a, 0, 0, "AAAAAAAAAA");
    wn_puts(a, 1, 0, "aaaaaaaaaa");
    WindowHandle b = open_window(PAGE_BORDERLESS, 1, 5, 10, 2, 0x70, 0);
    wn_puts(b, 0, 0, "BBBBBBBBBB");
    WindowHandle c = open_window(PAGE_BORDERLESS, 5, 5, 4, 1, 0x4F, 0); // overlaps nothing
    wn_puts(c, 0, 0, "CCCC");
    EXPECT_EQ(screen_text(1, 0, 14), "aaaaaBBBBBBBBBB");
    wn_putc(a, 0, 0, 'X'); // a cell b does not cover: a still comes to the top
    EXPECT_EQ(screen_text(1, 0, 14), "aaaaaaaaaaBBBBB");
    EXPECT_EQ(screen_char(0, 0), 'X');
    wn_close(a); // b's cells come back from beneath
    EXPECT_EQ(screen_text(1, 0, 14), "     BBBBBBBBBB");
    EXPECT_EQ(screen_text(0, 0, 9), "          ");
    wn_close(c);
    wn_close(b);
    EXPECT_EQ(screen_text(1, 0, 14), std::string(15, ' '));
    // With all windows closed, the cell must have the cleared screen's attribute again, not just a
    // blank.
    EXPECT_EQ(screen_attr(1, 7), 0x03);
}

TEST_F(WindowsTest, PopupTableWritesItsItemsUntilTheEndItem)
{
    // An item starts with its row and column inside the window, then its text. The item after
    // POPUP_END has the same place as the second one, so it would spoil that text if it were
    // written.
    static const PopupTable table = {
        {0, 0, 0, 0, 0},
        {{0, 1, "Put files into", 0}, {1, 1, " a .zip file", 0}, POPUP_END, {1, 1, "never", 0}}};
    WindowHandle w = show_popup_table(PAGE_BORDERED, 3, 2, 17, 2, 0x71, 0x71, table);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(screen_text(4, 4, 17), "Put files into");
    EXPECT_EQ(screen_text(5, 3, 19), "  a .zip file    ");
    wn_close(w);

    static const PopupTable empty = {{0, 0, 0, 0, 0}, {POPUP_END}};
    w = show_popup_table(PAGE_BORDERED, 3, 2, 17, 2, 0x71, 0x71, empty);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(screen_text(4, 3, 19), std::string(17, ' '));
    // 70 + 17 + 2 columns pass the right edge, so the refusal of the window comes back as a null
    // handle.
    EXPECT_EQ(show_popup_table(PAGE_BORDERED, 3, 70, 17, 2, 0x71, 0x71, table), nullptr);
}

TEST_F(WindowsTest, DborderRedrawsTheBorder)
{
    WindowHandle w = open_window(PAGE_BORDERED, 1, 1, 5, 2, 0x17, 0x1B);
    wn_title(w, "T");
    // The six characters serve four corners and two line directions. The call takes no attribute:
    // the border keeps the 0x1B it was opened with.
    wn_dborder(w, SINGLE_BORDER[0], SINGLE_BORDER[1], SINGLE_BORDER[2], SINGLE_BORDER[3],
               SINGLE_BORDER[4], SINGLE_BORDER[5]);
    EXPECT_EQ(screen_char(1, 1), 218);
    EXPECT_EQ(screen_char(1, 4), 196); // the title is overwritten
    EXPECT_EQ(screen_char(2, 7), 179);
    EXPECT_EQ(screen_char(4, 7), 217);
    EXPECT_EQ(screen_attr(4, 7), 0x1B);
}

TEST_F(WindowsTest, SavedRegionPutsEverythingBack)
{
    WindowHandle back = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, 0x13, 0);
    wn_puts(back, 24, 0, "bottom line");
    WindowHandle menu = open_window(PAGE_BORDERED, 3, 3, 10, 2, 0x71, 0x71);
    wn_puts(menu, 0, 0, "menu");
    set_cursor_pos(0, 4, 4);
    Snapshot before = snapshot();
    // The size is given as for a bordered window: with two more rows and columns, 78x23 covers the
    // whole screen, so row 24 comes back too.
    WindowHandle saved = save_region(0, 0, 0, 78, 23);
    ASSERT_NE(saved, nullptr);
    clear_screen(0x07);
    set_cursor_pos(0, 0, 0);
    EXPECT_EQ(screen_char(24, 0), ' ');
    wn_restore(saved);
    EXPECT_TRUE(same(before, snapshot())) << screen_dump();
    int row, col;
    get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 4);
    // The windows below are still known to the layer after the restore, so closing the menu
    // uncovers the backdrop's blanks.
    wn_close(menu);
    EXPECT_EQ(screen_text(4, 4, 7), "    ");
}

TEST_F(WindowsTest, TextCursorHiddenUnlessShownAndFollowing)
{
    WindowHandle w = open_window(PAGE_BORDERED, 5, 10, 20, 3, 0x78, 0x7F);
    EXPECT_FALSE(text_cursor.visible);
    wn_locate(w, 1, 2);
    EXPECT_FALSE(text_cursor.visible); // cursor-follow is off when opened
    // Puts the text cursor at the window's own position once, without turning following on: 5 + 1
    // + 1 = 7 and 10 + 1 + 2 = 13.
    wn_fixcsr(w);
    EXPECT_TRUE(text_cursor.visible);
    EXPECT_EQ(text_cursor.row, 7);
    EXPECT_EQ(text_cursor.col, 13);

    WindowHandle top = open_window(PAGE_BORDERED, 6, 12, 5, 1, 0x17, 0x1B);
    EXPECT_FALSE(text_cursor.visible); // opening hides it
    wn_close(top);
    EXPECT_TRUE(text_cursor.visible); // back to where it was when top opened
    EXPECT_EQ(text_cursor.row, 7);

    // From here each write or move in w takes the text cursor along: after "abc" it stands at
    // interior column 3, screen column 14.
    wn_sync(w, 1);
    wn_puts(w, 0, 0, "abc");
    EXPECT_TRUE(text_cursor.visible);
    EXPECT_EQ(text_cursor.row, 6);
    EXPECT_EQ(text_cursor.col, 14);
    wn_locate(w, 2, 5);
    EXPECT_EQ(text_cursor.row, 8);
    EXPECT_EQ(text_cursor.col, 16);

    int row, col;
    wn_close(w); // the cursor was hidden when w opened
    EXPECT_FALSE(text_cursor.visible);
    // Callers that save and restore the cursor must pass this pair back unchanged, since the
    // hidden state travels in it.
    get_cursor_pos(0, &row, &col); // a hidden cursor is remembered as parked ...
    set_cursor_pos(0, 3, 3);
    set_cursor_pos(0, row, col); // ... and comes back hidden
    EXPECT_FALSE(text_cursor.visible);
    set_cursor_pos(0, 2, 120); // beyond the right edge: limited to it
    EXPECT_TRUE(text_cursor.visible);
    EXPECT_EQ(text_cursor.col, 79);
    set_cursor_shape(1, 4, 7);
    EXPECT_EQ(text_cursor.shape_start, 4);
    EXPECT_EQ(text_cursor.shape_end, 7);
}

TEST_F(WindowsTest, TeletypeBellRingsWithoutWriting)
{
    Snapshot before = snapshot();
    teletype_char(7);
    EXPECT_EQ(bells_rung(), 1);
    EXPECT_TRUE(same(before, snapshot()));
}

} // namespace
