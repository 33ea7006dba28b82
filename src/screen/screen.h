// The text screen and the window layer every screen of Kelva draws through.
//
// The screen is an 80 x 25 array of cells (a code page 437 byte and an
// attribute byte) held in memory. Windows are opened on it, written to and
// closed; each keeps a copy of the cells it covers so windows can be closed in
// any order. A backend (the terminal, or the scripted test backend) shows the
// array; nothing here knows which one is in use.
//
// Coordinates: screen rows 0-24 and columns 0-79 from the top-left corner. A window's
// own rows and columns count from the top-left cell of its interior (inside the border).
// A WindowHandle that is null, or names a window already closed, is ignored by every
// wn_ function: nothing changes and nothing fails.
#pragma once

#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct Cell {
    uint8_t ch;
    uint8_t attr;
};

// The cell array itself, read-only: backends show it and tests read it; only the window
// layer's operations change it.
extern const Cell (&screen_cells)[SCREEN_ROWS][SCREEN_COLS];

// The text cursor: row/col on screen, or hidden (parked outside the screen).
struct TextCursor {
    int row;
    int col;
    bool visible;
    int shape_start; // scan lines, as set_cursor_shape gave them
    int shape_end;
};
extern const TextCursor &text_cursor; // read-only: set_cursor_pos, set_cursor_shape ... change it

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
extern const ColourScheme &colours;

// The scheme in colours (read-only elsewhere): use_colour_colours sets the colour values
// (tests and start-up), use_mono_colours the values for a display without colours.
void use_colour_colours();
void use_mono_colours();
// The attribute with foreground and background colours exchanged (blink and intensity
// bits stay where they are): the highlight of a bar.
uint16_t swap_attr(uint16_t attr);

// ---- windows -------------------------------------------------------------

struct Window; // opaque; a window or a saved screen region
using WindowHandle = Window *;

constexpr int PAGE_BORDERED = 0;
constexpr int PAGE_BORDERLESS = 1000;

// Opens a window on top of all others and returns it, its interior blank in attr and the
// text cursor hidden. page PAGE_BORDERLESS gives no border: the interior is the rectangle
// of width x height cells at screen (row, col). Any other page draws a double border in
// border_attr around it: the outer rectangle starts at (row, col) and is 2 larger each way.
// Returns null, and changes nothing, when the outer rectangle does not lie wholly on the
// screen, width or height is below 1, or 48 windows and regions are open already.
WindowHandle open_window(int page, int row, int col, int width, int height, uint16_t attr,
                         uint16_t border_attr);
// Closes a window: the cells it covered show what they would had it never been opened,
// and the text cursor is put back as it was when the window opened.
void wn_close(WindowHandle w);
// A title centred on the window's top row (over its border when it has one), in the
// border's attribute or in attr. A title wider than the window is not written.
void wn_title(WindowHandle w, const char *text);
void wn_titlea(WindowHandle w, const char *text, uint16_t attr);
// Text at the window's (row, col), in the window's attribute or in attr: clipped at the
// right edge, never wrapped; nothing at all when (row, col) is outside the interior. The
// window cursor ends after the text (or at the right edge).
void wn_puts(WindowHandle w, int row, int col, const char *text);
void wn_putsa(WindowHandle w, int row, int col, const char *text, uint16_t attr);
// One character, as wn_puts and wn_putsa write text; a NUL writes nothing.
void wn_putc(WindowHandle w, int row, int col, char ch);
void wn_putca(WindowHandle w, int row, int col, char ch, uint16_t attr);
// Formatted text (256 characters at most) at the window cursor in the window's attribute:
// '\n' moves to the start of the next row, deleting the top row at the bottom; '\r' to
// the row's start; backspace blanks the cell before; tab to the next multiple of 8; 7 rings
// the bell. Characters past the right edge are dropped, not wrapped.
void wn_printf(WindowHandle w, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Moves the window cursor to (row, col); the text cursor follows only under wn_sync.
void wn_locate(WindowHandle w, int row, int col);
// Shows the text cursor on the window cursor's cell (limited to the screen).
void wn_fixcsr(WindowHandle w);
// flag non-zero: the text cursor follows the window cursor after every write and move;
// zero (the default): it stays where it is.
void wn_sync(WindowHandle w, int flag);
// Inserts a blank row at row, moving the rows below it down (the last one is lost);
// deletes the row at row, moving the rows below it up (the last one becomes blank).
// Nothing when row is outside the interior.
void wn_insrow(WindowHandle w, int row);
void wn_delrow(WindowHandle w, int row);
// Blanks the interior in the window's attribute; the window cursor goes to (0, 0).
void wn_clr(WindowHandle w);
// Redraws the border of a bordered window with the six characters given (a borderless
// window is left as it is).
void wn_dborder(WindowHandle w, uint8_t ul, uint8_t ur, uint8_t horiz, uint8_t vert, uint8_t ll,
                uint8_t lr);
// Kept for the window's callers only: the flag is stored, and no output scrolls by it
// (wn_printf scrolls at the bottom row whatever it is).
void wn_scroll(WindowHandle w, int flag);
// Brings the window to the top when another window overlaps it: 1. 0 when w is null or
// closed, and nothing changes. Writing to a covered window raises it the same way.
int wn_activate(WindowHandle w);

// Saves the (width + 2) x (height + 2) screen cells from (row, col), and the text cursor,
// in a region on top of the window stack; the screen does not change. page is ignored.
// Returns null when the rectangle does not lie wholly on the screen or the stack is full.
WindowHandle save_region(int page, int row, int col, int width, int height);
// Puts a saved region's cells and text cursor back, and forgets the region.
void wn_restore(WindowHandle w);

// Fills every screen cell with a blank in attr; windows stay open (their saved cells do
// not change).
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

// open_window, then each item's text at its (row, col) until POPUP_END; the window, or
// null when open_window gave none.
WindowHandle show_popup_table(int page, int row, int col, int width, int height, uint16_t attr,
                              uint16_t border_attr, const PopupTable &table);

// ---- cursor, display, bell -----------------------------------------------

// Asks the backend whether the display shows colours; display_is_mono gives the answer
// (false until detect_display ran).
void detect_display();
bool display_is_mono();
// The console's teletype output at the text cursor: 7 rings the bell; '\r' and '\n' move
// the cursor; any other character replaces the cell's character (its attribute stays) and
// the cursor moves right, stopping at the last column. Nothing but the bell while the
// cursor is hidden.
void teletype_char(char ch);
// Shows the text cursor at screen (row, col), limited to the screen; a row of 25 or more
// hides it instead. page is ignored. get_cursor_pos gives the cursor's cell, or row 25
// and column 0 while it is hidden, so that a position saved and set again keeps it hidden.
void set_cursor_pos(int page, int row, int col);
void get_cursor_pos(int page, int *row, int *col);
// The cursor's shape in scan lines, from start_line to end_line; kind is ignored.
void set_cursor_shape(int kind, int start_line, int end_line);
// Forgets every key typed and not yet read.
void flush_keys();

// Resets the whole layer: all windows forgotten, screen blank, cursor hidden,
// colour scheme back to colour. For tests and for start-up.
void screen_reset();

// ---- the text mode, the backend and the window count ----------------------

// The text mode read at start-up (3 colour, 7 no colours, 2 black and white), kept
// for the life of the process: start-up and the tool launcher clear the screen with it.
// Read-only; start-up records it with set_video_mode (screen_reset makes it 3 again).
extern const uint16_t &video_mode;
void set_video_mode(uint16_t mode);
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
// While suspended: writes text to standard output (the prompt a key is then waited for)
// and keeps it until screen_resume, so that a backend can write it again when the plain
// terminal was taken away meanwhile (the program stopped and continued by the shell).
void screen_plain_prompt(const char *text);

// Windows and saved regions currently open (tests check that screens close theirs).
int open_window_count();
