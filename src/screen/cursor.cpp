// The text cursor, the display kind, the bell and the video mode: the BIOS video
// services the screens call directly.
#include "screen/backend.h"
#include "screen/screen.h"
#include "screen/screen_state_private.h"

TextCursor cursor_state = {SCREEN_ROWS, 0, false, 6, 7};
const TextCursor &text_cursor = cursor_state;
uint16_t text_mode = 3;
const uint16_t &video_mode = text_mode;

void set_video_mode(uint16_t mode)
{
    text_mode = mode;
}

namespace
{
bool mono_display = false;
}

uint16_t read_video_mode()
{
    return static_cast<uint16_t>(active_backend()->video_mode);
}

void detect_display()
{
    mono_display = active_backend()->video_mode == 7;
}

bool display_is_mono()
{
    return mono_display;
}

// The BIOS teletype service: 7 rings the bell; any other character is written at
// the text cursor in the attribute already there, and the cursor moves on.
void teletype_char(char ch)
{
    if (ch == 7) {
        active_backend()->beep();
        return;
    }
    if (!cursor_state.visible)
        return;
    if (ch == '\r') {
        cursor_state.col = 0;
        return;
    }
    if (ch == '\n') {
        if (cursor_state.row + 1 < SCREEN_ROWS)
            cursor_state.row++;
        return;
    }
    screen_grid[cursor_state.row][cursor_state.col].ch = static_cast<uint8_t>(ch);
    if (cursor_state.col + 1 < SCREEN_COLS)
        cursor_state.col++;
}

// Values beyond the screen are limited to it, except the parking row below the
// screen: a cursor remembered while hidden (get_cursor_pos) comes back hidden.
void set_cursor_pos(int page, int row, int col)
{
    (void)page;
    if (row >= SCREEN_ROWS) {
        cursor_state.row = SCREEN_ROWS;
        cursor_state.col = 0;
        cursor_state.visible = false;
        return;
    }
    cursor_state.row = row < 0 ? 0 : row;
    cursor_state.col = col < 0 ? 0 : (col >= SCREEN_COLS ? SCREEN_COLS - 1 : col);
    cursor_state.visible = true;
}

void get_cursor_pos(int page, int *row, int *col)
{
    (void)page;
    if (row != nullptr)
        *row = cursor_state.visible ? cursor_state.row : SCREEN_ROWS;
    if (col != nullptr)
        *col = cursor_state.visible ? cursor_state.col : 0;
}

void set_cursor_shape(int kind, int start_line, int end_line)
{
    (void)kind;
    cursor_state.shape_start = start_line;
    cursor_state.shape_end = end_line;
}
