// The main menu: the menu bar on row 2 with a description box under the current
// item, moved by Left and Right, chosen by Enter or a click on an item's text; the
// operations' items (drawn from their table, browser/operation.h) go to the browse
// operation the caller gives (the browser in the program), Quit asks for confirmation.
#include "app/app.h"

#include <cstring>

#include "base/ascii.h"

namespace
{

// The bar: the operations' items (OPERATIONS, in its order), then Quit, each its text's
// width and ITEM_GAP blanks after the one before it.
constexpr int ITEMS = OPERATION_COUNT + 1;
constexpr int QUIT_ITEM = OPERATION_COUNT;
constexpr int FIRST_COL = 2; // the first item's column in the bar window
constexpr int ITEM_GAP = 4;
constexpr const char *QUIT_TEXT = " Quit ";
const char *const QUIT_DESCRIPTION[MENU_LINES_MAX] = {"  Quit Kelva"};

constexpr int BAR_ROW = 2;
// The whole row counts, so a click between two items is reported too; item_at then tells the gaps
// from the texts.
const HitArea BAR_AREA[] = {{BAR_ROW, BAR_ROW, 0, SCREEN_COLS - 1}};

const char *item_text(int item)
{
    return item == QUIT_ITEM ? QUIT_TEXT : OPERATIONS[item].menu_text;
}

const char *const *item_description(int item)
{
    return item == QUIT_ITEM ? QUIT_DESCRIPTION : OPERATIONS[item].description;
}

int item_col(int item)
{
    int col = FIRST_COL;
    for (int i = 0; i < item; i++)
        col += static_cast<int>(strlen(item_text(i))) + ITEM_GAP;
    return col;
}

WindowHandle open_bar()
{
    WindowHandle bar =
        open_window(PAGE_BORDERLESS, BAR_ROW, 1, 78, 1, colours.menu_attr, colours.backdrop_attr);
    for (int i = 0; i < ITEMS; i++)
        wn_puts(bar, 0, item_col(i), item_text(i));
    return bar;
}

void highlight(WindowHandle bar, int item, bool on)
{
    uint16_t attr = on ? swap_attr(colours.menu_attr) : colours.menu_attr;
    wn_putsa(bar, 0, item_col(item), item_text(item), attr);
}

WindowHandle open_description(int item)
{
    const char *const *lines = item_description(item);
    int height = 0;
    while (height < MENU_LINES_MAX && lines[height])
        height++;
    WindowHandle box = open_window(PAGE_BORDERED, 3, item_col(item), 17, height, colours.menu_attr,
                                   colours.menu_attr);
    for (int row = 0; row < height; row++)
        wn_puts(box, row, 1, lines[row]);
    return box;
}

// The item whose text covers a screen column of the bar, or -1.
int item_at(WindowHandle bar, int col)
{
    for (int i = 0; i < ITEMS; i++) {
        int first = item_col(i);
        HitArea text =
            wn_area(bar, 0, 0, first, first + static_cast<int>(strlen(item_text(i))) - 1);
        if (col >= text.col0 && col <= text.col1)
            return i;
    }
    return -1;
}

} // namespace

bool confirm_quit(MouseHandle mouse)
{
    constexpr int YES_COL = 18, NO_COL = 22;
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 28, 26, 1, colours.prompt_attr, colours.box_border_attr);
    wn_puts(box, 0, 2, " Quit Kelva?      /");
    wn_putsa(box, 0, YES_COL, "Y", colours.prompt_key_attr);
    wn_putsa(box, 0, NO_COL, "N", colours.prompt_key_attr);
    // Each letter with the cell on either side; anywhere else on the box's row is taken
    // and ignored.
    const HitArea yes = wn_area(box, 0, 0, YES_COL - 1, YES_COL + 1);
    const HitArea areas[] = {
        yes, wn_area(box, 0, 0, NO_COL - 1, NO_COL + 1), {yes.row0, yes.row1, 0, SCREEN_COLS - 1}};
    char answer = 0;
    for (bool answered = false; !answered;) {
        InputEvent ev = input_poll(mouse, areas, 3);
        if (ev.kind == InputKind::click && ev.area < 2) {
            answer = ev.area == 0 ? 'Y' : 'N';
            answered = true;
        } else if (ev.kind == InputKind::key) {
            answer = ascii_upper(static_cast<char>(ev.key & 0xFF));
            answered = true;
        }
    }
    wn_close(box);
    return answer == 'Y';
}

void main_menu(BrowseOperation browse_operation)
{
    WindowHandle bar = open_bar();
    int current = 0;
    highlight(bar, current, true);
    MouseHandle mouse = init_mouse();
    if (mouse != nullptr) {
        mo_show(mouse);
        mo_cmove(mouse, BAR_ROW, 1);
    }
    for (;;) {
        WindowHandle box = open_description(current);
        int chosen = -1;
        while (chosen < 0) {
            InputEvent ev = input_poll(mouse, BAR_AREA, 1);
            if (ev.kind == InputKind::click) {
                highlight(bar, current, false);
                wn_close(box);
                int item = item_at(bar, ev.col);
                if (item >= 0) {
                    current = chosen = item;
                } else {
                    highlight(bar, current, true);
                    box = open_description(current);
                }
            } else if (ev.kind == InputKind::key) {
                highlight(bar, current, false);
                wn_close(box);
                if (ev.key == KEY_ENTER)
                    chosen = current;
                else if (ev.key == KEY_LEFT)
                    current = current == 0 ? ITEMS - 1 : current - 1;
                else if (ev.key == KEY_RIGHT)
                    current = current == ITEMS - 1 ? 0 : current + 1;
                highlight(bar, current, true);
                if (chosen < 0)
                    box = open_description(current);
            }
        }
        highlight(bar, chosen, true);
        if (chosen != QUIT_ITEM) {
            browse_operation(OPERATIONS[chosen].operation, mouse);
            continue;
        }
        if (confirm_quit(mouse)) {
            if (mouse != nullptr) {
                mo_hide(mouse);
                init_mouse();
            }
            wn_close(bar);
            return;
        }
    }
}
