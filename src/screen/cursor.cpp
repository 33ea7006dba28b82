// The text cursor, the display kind, the bell and the video mode: the BIOS video
// services the screens call directly.
#include "screen/backend.h"
#include "screen/screen.h"

TextCursor text_cursor = {SCREEN_ROWS, 0, false, 6, 7};
uint16_t video_mode = 3;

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
    if (!text_cursor.visible)
        return;
    if (ch == '\r') {
        text_cursor.col = 0;
        return;
    }
    if (ch == '\n') {
        if (text_cursor.row + 1 < SCREEN_ROWS)
            text_cursor.row++;
        return;
    }
    screen_cells[text_cursor.row][text_cursor.col].ch = static_cast<uint8_t>(ch);
    if (text_cursor.col + 1 < SCREEN_COLS)
        text_cursor.col++;
}

// Values beyond the screen are limited to it, except the parking row below the
// screen: a cursor remembered while hidden (get_cursor_pos) comes back hidden.
void set_cursor_pos(int page, int row, int col)
{
    (void)page;
    if (row >= SCREEN_ROWS) {
        text_cursor.row = SCREEN_ROWS;
        text_cursor.col = 0;
        text_cursor.visible = false;
        return;
    }
    text_cursor.row = row < 0 ? 0 : row;
    text_cursor.col = col < 0 ? 0 : (col >= SCREEN_COLS ? SCREEN_COLS - 1 : col);
    text_cursor.visible = true;
}

void get_cursor_pos(int page, int *row, int *col)
{
    (void)page;
    if (row != nullptr)
        *row = text_cursor.visible ? text_cursor.row : SCREEN_ROWS;
    if (col != nullptr)
        *col = text_cursor.visible ? text_cursor.col : 0;
}

void set_cursor_shape(int kind, int start_line, int end_line)
{
    (void)kind;
    text_cursor.shape_start = start_line;
    text_cursor.shape_end = end_line;
}
