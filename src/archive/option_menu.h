// The option menus of the archive operations: the zip option and compression menus
// and the three unzip menus. They all behave alike (item 0 current at the start, the
// current item drawn in swap_attr(key_attr), Up and Down wrapping, Enter or a click on
// an item's row choosing it, Esc and every other key ignored), so one loop driven by a
// small table per menu serves all five.
#pragma once

#include "screen/input.h"
#include "screen/screen.h"

// A line written into a menu after it opens and before its title (the directory menu's
// two explanation lines), in box_border_attr.
struct MenuNote {
    int row;
    int col;
    const char *text;
};

struct OptionMenu {
    const PopupTable *table; // the items; every item of the table is a choice
    int row, col;            // top-left border corner on screen
    int width, height;       // interior
    const char *title;       // written with wn_titlea in prompt_attr
    HitArea hit;             // screen cells where a press is acted on
    const MenuNote *notes;   // may be nullptr
    int note_count;
};

// Opens the menu (help_attr inside, box_border_attr border), writes its notes and its
// title. nullptr when the window could not be opened.
WindowHandle open_option_menu(const OptionMenu &menu);

// Runs the menu loop in an open menu and returns the chosen item (0-based). The menu
// stays open; the caller closes it. With no window (it could not be opened) nothing is
// drawn and the last item, the way back to the main menu in every menu, is the answer.
int option_menu_choose(WindowHandle window, const OptionMenu &menu, MouseHandle mouse);

// Number of items of a menu table (the items before its end item).
int option_menu_items(const OptionMenu &menu);
