// The main menu: the menu bar on row 2 with a description box under the current
// item, moved by Left and Right, chosen by Enter or a click on an item's text;
// Zip, View, Unzip and Zip-to-EXE go to the browse operation the caller gives (the
// browser in the program), Quit asks for confirmation.
#include "app/app.h"
#include "base/ascii.h"

namespace
{

constexpr int ITEMS = 5;
// Quit comes last, so ITEM_OPERATION needs just the four entries before it; code must rule out
// this index before looking up an operation.
constexpr int QUIT_ITEM = 4;
// Columns count from the bar window's left edge. MENU_BAR repeats them with the same texts, so a
// change to an item has to be made in both tables.
const int ITEM_COL[ITEMS] = {2, 11, 21, 32, 48};
const char *const ITEM_TEXT[ITEMS] = {" Zip ", " View ", " Unzip ", " Zip-to-EXE ", " Quit "};
const Operation ITEM_OPERATION[QUIT_ITEM] = {Operation::zip, Operation::view, Operation::unzip,
                                             Operation::zip_to_exe};

const PopupTable MENU_BAR = {{0, 0, 0, 0, 0},
                             {{0, 2, " Zip ", 0},
                              {0, 11, " View ", 0},
                              {0, 21, " Unzip ", 0},
                              {0, 32, " Zip-to-EXE ", 0},
                              {0, 48, " Quit ", 0},
                              POPUP_END}};

const PopupTable DESCRIPTION[ITEMS] = {
    {{0, 0, 0, 0, 0}, {{0, 1, "Put files into", 0}, {1, 1, " a .zip file", 0}, POPUP_END}},
    {{0, 0, 0, 0, 0}, {{0, 1, "View details of", 0}, {1, 1, "  a .zip file", 0}, POPUP_END}},
    {{0, 0, 0, 0, 0},
     {{0, 1, " Extract files", 0}, {1, 1, "    from a", 0}, {2, 1, "  .zip file", 0}, POPUP_END}},
    {{0, 0, 0, 0, 0},
     {{0, 1, "   Convert a", 0},
      {1, 1, " .zip file to", 0},
      {2, 1, "Self Extracting", 0},
      POPUP_END}},
    {{0, 0, 0, 0, 0}, {{0, 1, "  Quit Kelva", 0}, POPUP_END}},
};
// Text rows inside each box; must agree with the number of lines in the matching DESCRIPTION
// entry.
const int DESCRIPTION_HEIGHT[ITEMS] = {2, 2, 3, 3, 1};

constexpr int BAR_ROW = 2;
// The whole row counts, so a click between two items is reported too; item_at then tells the gaps
// from the texts.
const HitArea BAR_AREA[] = {{BAR_ROW, BAR_ROW, 0, SCREEN_COLS - 1}};

// Redraws the item's text over itself with foreground and background swapped or normal, so moving
// the bar takes two calls: off for the old item, on for the new.
void highlight(WindowHandle bar, int item, bool on)
{
    uint16_t attr = on ? swap_attr(colours.menu_attr) : colours.menu_attr;
    wn_putsa(bar, 0, ITEM_COL[item], ITEM_TEXT[item], attr);
}

// The caller owns the returned window and must close it before opening the next description.
WindowHandle open_description(int item)
{
    return show_popup_table(PAGE_BORDERED, 3, ITEM_COL[item], 17, DESCRIPTION_HEIGHT[item],
                            colours.menu_attr, colours.menu_attr, DESCRIPTION[item]);
}

// The item whose text covers a screen column of the bar, or -1.
int item_at(int col)
{
    for (int i = 0; i < ITEMS; i++) {
        int first = 1 + ITEM_COL[i]; // the bar starts at screen column 1
        // For View, column 11 and six characters give screen columns 12 to 17; columns 8 to 11,
        // between Zip and View, belong to no item.
        int last = first + static_cast<int>(__builtin_strlen(ITEM_TEXT[i])) - 1;
        if (col >= first && col <= last)
            return i;
    }
    return -1;
}

} // namespace

bool confirm_quit(MouseHandle mouse)
{
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 28, 26, 1, colours.prompt_attr, colours.box_border_attr);
    wn_puts(box, 0, 2, " Quit Kelva?      /");
    wn_putsa(box, 0, 18, "Y", colours.prompt_key_attr);
    wn_putsa(box, 0, 22, "N", colours.prompt_key_attr);
    // The box's text starts at row 6, column 29, so Y at text column 18 is on screen column 47,
    // and its area takes one column more on either side. A click reported for the third area, the
    // rest of the row, leaves the question open.
    const HitArea areas[] = {{6, 6, 46, 48}, {6, 6, 50, 52}, {6, 6, 0, SCREEN_COLS - 1}};
    char answer = 0;
    for (bool answered = false; !answered;) {
        InputEvent ev = input_poll(mouse, areas, 3);
        if (ev.kind == InputKind::click && ev.area < 2) {
            answer = ev.area == 0 ? 'Y' : 'N';
            answered = true;
        } else if (ev.kind == InputKind::key) {
            // Any key closes the box: Y in either case confirms, every other key counts as no.
            answer = ascii_upper(static_cast<char>(ev.key & 0xFF));
            answered = true;
        }
    }
    wn_close(box);
    return answer == 'Y';
}

void main_menu(BrowseOperation browse_operation)
{
    WindowHandle bar = show_popup_table(PAGE_BORDERLESS, BAR_ROW, 1, 78, 1, colours.menu_attr,
                                        colours.backdrop_attr, MENU_BAR);
    int current = 0;
    highlight(bar, current, true);
    MouseHandle mouse = init_mouse();
    if (mouse != nullptr) {
        mo_show(mouse);
        mo_cmove(mouse, BAR_ROW, 1);
    }
    for (;;) {
        // One description is open while waiting for input. Both kinds of event close it, and it is
        // reopened only when nothing was chosen, so the inner loop always ends with no box left
        // over the screen.
        WindowHandle box = open_description(current);
        int chosen = -1;
        while (chosen < 0) {
            InputEvent ev = input_poll(mouse, BAR_AREA, 1);
            if (ev.kind == InputKind::click) {
                highlight(bar, current, false);
                wn_close(box);
                int item = item_at(ev.col);
                if (item >= 0) {
                    current = chosen = item;
                } else {
                    highlight(bar, current, true);
                    box = open_description(current);
                }
            } else if (ev.kind == InputKind::key) {
                highlight(bar, current, false);
                wn_close(box);
                // Left from Zip wraps to Quit and Right from Quit wraps to Zip; a key with no
                // meaning here just redraws the same item and box.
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
        // A click that chose an item has only switched the old highlight off, so the new one is
        // lit here; after Enter this repeats what is already shown.
        highlight(bar, chosen, true);
        if (chosen != QUIT_ITEM) {
            browse_operation(ITEM_OPERATION[chosen], mouse);
            continue;
        }
        // A refusal falls through to the outer loop, which reopens the description with Quit still
        // current.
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
