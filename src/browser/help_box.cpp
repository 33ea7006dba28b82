// Key-help boxes (see help_box.h): drawing a box from its table and reading a click on it
// from the same table.
#include "browser/help_box.h"

// Draws key-help boxes and maps clicks back to keys through one numbering: the shared keys come
// first, then the box's own. Drawing, hit area and click lookup walk that same sequence. The
// tables hold interior cells, so the border offset is added to reach the screen and subtracted to
// read a click.
const HelpKey LIST_HELP_KEYS[] = {
    {0, 3, " \x18", KEY_UP, 4, 4},    {0, 5, " \x19", KEY_DOWN, 6, 6},
    {1, 3, "PageUp", KEY_PGUP, 3, 8}, {2, 3, "PageDn", KEY_PGDN, 3, 8},
    {4, 3, "ENTER", KEY_ENTER, 3, 8},
};
const int LIST_HELP_KEY_COUNT = sizeof LIST_HELP_KEYS / sizeof LIST_HELP_KEYS[0];

// The box's keys one after the other: the list keys, then its own.
static int key_count(const HelpBox &box)
{
    return LIST_HELP_KEY_COUNT + box.key_count;
}
static const HelpKey &key_at(const HelpBox &box, int i)
{
    return i < LIST_HELP_KEY_COUNT ? LIST_HELP_KEYS[i] : box.keys[i - LIST_HELP_KEY_COUNT];
}

// The screen cell of the box's interior cell (0, 0): inside the border.
static int first_row(const HelpBox &box)
{
    return box.row + 1;
}
static int first_col(const HelpBox &box)
{
    return box.col + 1;
}

WindowHandle open_help_box(const HelpBox &box)
{
    WindowHandle window = open_window(PAGE_BORDERED, box.row, box.col, box.width, box.height,
                                      colours.help_attr, colours.box_border_attr);
    if (!window)
        return nullptr;
    wn_puts(window, 0, 2, "         Scroll ");
    wn_puts(window, 0, 18, box.list_name);
    wn_puts(window, 1, 2, "<      >");
    wn_puts(window, 2, 2, "<      >");
    wn_puts(window, 4, 2, "<     >  ");
    wn_puts(window, 4, 11, box.enter_action);
    for (int i = 0; i < box.line_count; i++)
        wn_puts(window, box.lines[i].row, 2, box.lines[i].text);
    // The names go on last because they overwrite blanks left in the text: PageUp fills columns 3
    // to 8 between the brackets at 2 and 9.
    for (int i = 0; i < key_count(box); i++) {
        const HelpKey &k = key_at(box, i);
        wn_putsa(window, k.row, k.col, k.name, colours.key_attr);
    }
    return window;
}

HitArea help_box_area(const HelpBox &box)
{
    HitArea area = {0, -1, 0, -1};
    for (int i = 0; i < key_count(box); i++) {
        const HelpKey &k = key_at(box, i);
        if (i == 0 || k.row < area.row0)
            area.row0 = k.row;
        if (i == 0 || k.row > area.row1)
            area.row1 = k.row;
        if (i == 0 || k.first < area.col0)
            area.col0 = k.first;
        if (i == 0 || k.last > area.col1)
            area.col1 = k.last;
    }
    // With the shared keys alone (rows 0 to 4, columns 3 to 8), a box at row 9, column 22 gives
    // screen rows 10 to 14 and columns 26 to 31.
    return {area.row0 + first_row(box), area.row1 + first_row(box), area.col0 + first_col(box),
            area.col1 + first_col(box)};
}

uint16_t help_box_key(const HelpBox &box, int screen_row, int screen_col)
{
    int row = screen_row - first_row(box);
    int col = screen_col - first_col(box);
    // The first match wins where cells overlap. A click inside help_box_area can still fall
    // between keys and match none.
    for (int i = 0; i < key_count(box); i++) {
        const HelpKey &k = key_at(box, i);
        if (k.row == row && col >= k.first && col <= k.last)
            return k.key;
    }
    return 0;
}
