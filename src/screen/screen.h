// The text screen and the window layer every screen of Kelva draws through.
//
// The screen is an 80 x 25 array of cells (a code page 437 byte and an
// attribute byte) held in memory. Windows are opened on it, written to and
// closed; each keeps a copy of the cells it covers so windows can be closed in
// any order. A backend (the terminal, or the scripted test backend) shows the
// array; nothing here knows which one is in use.
#pragma once

#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct Cell {
    uint8_t ch;
    uint8_t attr;
};

// The cell array itself; tests read it directly.
extern Cell screen_cells[SCREEN_ROWS][SCREEN_COLS];

// The text cursor: row/col on screen, or hidden (parked outside the screen).
struct TextCursor {
    int row;
    int col;
    bool visible;
    int shape_start; // scan lines, as set_cursor_shape gave them
    int shape_end;
};
extern TextCursor text_cursor;

// ---- colours -------------------------------------------------------------

struct ColourScheme {
    uint16_t panel_attr;
    uint16_t panel_title_attr;
    uint16_t menu_attr;
    uint16_t backdrop_attr;
    uint16_t title_attr;
    uint16_t help_attr;
    uint16_t box_border_attr;
    uint16_t key_attr;
    uint16_t prompt_attr;
    uint16_t prompt_key_attr;
    uint16_t alert_attr;
};
extern ColourScheme colours;

void use_colour_colours(); // back to the colour values (tests and start-up)
void use_mono_colours();
uint16_t swap_attr(uint16_t attr);

// ---- windows -------------------------------------------------------------

struct Window; // opaque; a window or a saved screen region
using WindowHandle = Window *;

constexpr int PAGE_BORDERED = 0;
constexpr int PAGE_BORDERLESS = 1000;

WindowHandle open_window(int page, int row, int col, int width, int height, uint16_t attr,
                         uint16_t border_attr);
void wn_close(WindowHandle w);
void wn_title(WindowHandle w, const char *text);
void wn_titlea(WindowHandle w, const char *text, uint16_t attr);
void wn_puts(WindowHandle w, int row, int col, const char *text);
void wn_putsa(WindowHandle w, int row, int col, const char *text, uint16_t attr);
void wn_putc(WindowHandle w, int row, int col, char ch);
void wn_putca(WindowHandle w, int row, int col, char ch, uint16_t attr);
void wn_printf(WindowHandle w, const char *format, ...) __attribute__((format(printf, 2, 3)));
void wn_locate(WindowHandle w, int row, int col);
void wn_fixcsr(WindowHandle w);
void wn_sync(WindowHandle w, int flag);
void wn_insrow(WindowHandle w, int row);
void wn_delrow(WindowHandle w, int row);
void wn_clr(WindowHandle w);
void wn_dborder(WindowHandle w, uint8_t ul, uint8_t ur, uint8_t horiz, uint8_t vert, uint8_t ll,
                uint8_t lr);
void wn_scroll(WindowHandle w, int flag);
int wn_activate(WindowHandle w);

// Saves (width + 2) x (height + 2) screen cells from (row, col) and the text cursor.
WindowHandle save_region(int page, int row, int col, int width, int height);
void wn_restore(WindowHandle w);

void clear_screen(uint16_t attr);

// Border sets, in the order upper-left, upper-right, horizontal, vertical,
// lower-left, lower-right.
extern const uint8_t DOUBLE_BORDER[6];
extern const uint8_t SINGLE_BORDER[6];

// ---- popup tables --------------------------------------------------------

struct PopupItem {
    int16_t row;
    int16_t col;
    const char *text;
    uint16_t value;
};

constexpr int POPUP_SLOTS = 100;

struct PopupTable {
    uint16_t header[5];
    PopupItem items[POPUP_SLOTS];
};

// The item after a table's last text.
constexpr PopupItem POPUP_END = {99, 99, "", 99};

WindowHandle show_popup_table(int page, int row, int col, int width, int height, uint16_t attr,
                              uint16_t border_attr, const PopupTable &table);

// ---- cursor, display, bell -----------------------------------------------

void detect_display();
bool display_is_mono(); // after detect_display
void teletype_char(char ch); // 7 rings the bell
void set_cursor_pos(int page, int row, int col);
void get_cursor_pos(int page, int *row, int *col);
void set_cursor_shape(int kind, int start_line, int end_line);
void flush_keys();

// Resets the whole layer: all windows forgotten, screen blank, cursor hidden,
// colour scheme back to colour. For tests and for start-up.
void screen_reset();

// ---- additions of the layer (beyond the kit's operations) ----------------

// The text mode read at start-up (3 colour, 7 no colours, 2 black and white), kept
// for the life of the process: start-up and the tool launcher clear the screen with it.
extern uint16_t video_mode;
// The console's current text mode, as the backend reports it (BIOS video function 0Fh).
uint16_t read_video_mode();

// Shows the cell array through the backend (only what changed). The input layer
// calls it before every wait, so screens never need to.
void screen_present();
// Handing the terminal to a child program: screen_suspend shows the current cells,
// then leaves full-screen mode with the plain terminal cleared and the cursor at
// its top-left corner. Keys and clicks can still be waited for while suspended
// ("Press any key..."). screen_resume comes back and redraws the whole screen.
// Order for running an archiver: screen_suspend, run, print, wait_any_input,
// screen_resume, then restore the saved screen.
void screen_suspend();
void screen_resume();

// Windows and saved regions currently open (tests check that screens close theirs).
int open_window_count();
