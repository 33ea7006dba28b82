// Keyboard, mouse and waiting: the BIOS key codes, the emulated mouse driver,
// the input poll shared by every wait loop, and wait_any_input.
//
// Keys and mouse reports come from the active backend (terminal or test
// script). Waiting never spins: when nothing is available, input_poll blocks
// on the backend for a short time before it returns.
#pragma once

#include <cstdint>

// 16-bit BIOS key codes: scan code high, character low.
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_INS = 0x5200;
constexpr uint16_t KEY_DEL = 0x5300;
constexpr uint16_t KEY_F10 = 0x4400;
constexpr uint16_t KEY_BACKSPACE = 0x0E08;
// A typed character that code page 437 cannot show (the euro sign, CJK): it has a
// character byte that no screen accepts, so the name field refuses it with the bell and
// every other screen ignores it, as it would any key it does not know.
constexpr uint16_t KEY_NOT_CP437 = 0xFFFF;

// The BIOS code of a printable character as typed (real scan code for
// letters, digits and punctuation of a US keyboard).
uint16_t key_for_char(char ch);

int key_waiting();
uint16_t read_key();
// Key code, or 0 for a mouse click. The wait uses up every press made while it waited:
// the click that ends it does not act again on the screen that follows.
uint16_t wait_any_input();

// ---- mouse driver --------------------------------------------------------

struct MouseRecord; // the driver's single record
using MouseHandle = MouseRecord *;

MouseHandle init_mouse(); // nullptr when the terminal gives no mouse reports
void mo_show(MouseHandle m);
void mo_hide(MouseHandle m);
void mo_cmove(MouseHandle m, int row, int col);
void mo_wait(MouseHandle m);
void mo_press(MouseHandle m, int button, int *status, int *count, int *row, int *col);
// Driver function 6: release information of a button (resets its release count).
void mo_release(MouseHandle m, int button, int *status, int *count, int *row, int *col);

// ---- the input poll ------------------------------------------------------

// A rectangle of screen cells, rows and columns inclusive, where a left press acts.
struct HitArea {
    int row0, row1;
    int col0, col1;
};

// The screen cells of a window's cells rows row0 to row1, columns col0 to col1, counted as
// wn_puts counts them (0, 0 inside the top-left border corner; -1 and the interior's width
// or height reach the border): the area where a click on what the window shows there lands.
// For a null window an area that no click is in.
struct Window;
HitArea wn_area(Window *w, int row0, int row1, int col0, int col1);

enum class InputKind { none, click, key };

struct InputEvent {
    InputKind kind;
    int area;     // InputKind::click: index of the hit area in the list given
    int row, col; // InputKind::click: screen cell where the button went down
    uint16_t key; // InputKind::key
};

// One pass of the input poll: with a mouse, mo_wait then mo_press(button 0);
// a press inside one of the areas gives InputKind::click; otherwise the press is
// dropped and a waiting key gives InputKind::key; with nothing to give, the call
// blocks briefly on the backend and returns InputKind::none.
InputEvent input_poll(MouseHandle mouse, const HitArea *areas, int area_count);

// Called by a screen right after a click it was given (input_poll's InputKind::click) replaced
// the list under the pointer (entering a directory, going to the file list): presses that
// arrive within the double-click interval (500 ms) after that click are dropped, so the
// second press of a double-click does not act on the new list. A key read by input_poll
// in between ends that interval.
void input_drop_double_click();

// Blocks until the backend has input or a short timeout passes.
void input_idle();
