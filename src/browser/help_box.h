// Key-help boxes: the boxes beside the lists that name the keys of a panel. One table per
// box gives its texts and its key names; the same table draws the box and tells which key
// a click on a key name stands for, so the two cannot drift apart.
#pragma once

#include <cstdint>

#include "screen/input.h"
#include "screen/screen.h"

// A key name in a help box: drawn in key_attr over the box's text, and the cells of its
// row where a click stands for the key. Coordinates are interior cells of the box (row 0,
// column 0 is the cell inside the top-left border corner).
struct HelpKey {
    int row, col;     // where the name starts
    const char *name; // drawn in key_attr
    uint16_t key;     // what a click stands for
    int first, last;  // the columns of the row, inclusive, where a click acts
};

// The keys every list's help box names in its first rows: the arrows (row 0), PageUp
// (row 1), PageDn (row 2) and ENTER (row 4).
extern const HelpKey LIST_HELP_KEYS[];
extern const int LIST_HELP_KEY_COUNT;

// A line of a help box's own text, from interior column 2.
struct HelpLine {
    int row;
    const char *text;
};

// A help box beside a list. Its first rows are the same in every box: "Scroll <list>" on
// row 0, the brackets of PageUp and PageDn on rows 1 and 2, "<ENTER>  <action>" on row 4;
// its own lines and keys follow.
struct HelpBox {
    int row, col;             // the top-left border cell on screen
    int width, height;        // interior
    const char *list_name;    // "FILE LIST", "DIRECTORIES"
    const char *enter_action; // what ENTER does: "Mark/Unmark", "Select a file" ...
    const HelpLine *lines;    // its own lines, in help_attr
    int line_count;
    const HelpKey *keys; // its own keys, after LIST_HELP_KEYS
    int key_count;
};

// Opens the box (help_attr inside, box_border_attr border), writes its text and then its
// key names (LIST_HELP_KEYS and its own). The window, or nullptr when it could not be opened
// (nothing is drawn then).
WindowHandle open_help_box(const HelpBox &box);

// The screen cells where a click on the box may act: the smallest rectangle around every
// key's click cells (LIST_HELP_KEYS and its own).
HitArea help_box_area(const HelpBox &box);

// The key a click on a screen cell stands for, or 0 when the cell is on no key's cells.
uint16_t help_box_key(const HelpBox &box, int screen_row, int screen_col);
