// The window layer over the 80 x 25 cell array: opening and closing bordered and
// borderless windows, saved screen regions, output with clipping, titles, row
// insertion and deletion, and the stacking rule.
//
// Stacking: windows and saved regions form one stack in opening order. For every
// screen cell, the windows covering it form a chain from the bottom up: each
// window's saved copy ("under") holds what the window below it in the chain shows
// there, and the screen holds what the top one shows. Raising a window reorders
// the chains of its cells; closing one unlinks it. So windows can be raised and
// closed in any order, and what remains is what would be there had a closed
// window never been opened.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "screen/backend.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/screen_state_private.h"

Cell screen_grid[SCREEN_ROWS][SCREEN_COLS];
const Cell (&screen_cells)[SCREEN_ROWS][SCREEN_COLS] = screen_grid;

const uint8_t DOUBLE_BORDER[6] = {201, 187, 205, 186, 200, 188};
const uint8_t SINGLE_BORDER[6] = {218, 191, 196, 179, 192, 217};

struct Window {
    bool in_use;
    bool bordered;
    int row, col;      // interior top-left on screen
    int width, height; // interior size
    int top, left;     // outer rectangle on screen
    int rows, cols;    // outer size
    uint16_t attr, border_attr;
    int cur_row, cur_col; // window cursor, interior-relative
    bool follow;          // cursor-follow (wn_sync)
    int scroll_flag;
    TextCursor saved_cursor;              // the text cursor when the window opened
    Cell under[SCREEN_ROWS][SCREEN_COLS]; // outer-relative: what lies beneath
};

namespace
{

constexpr int MAX_WINDOWS = 48;

Window pool[MAX_WINDOWS];
Window *stack[MAX_WINDOWS]; // bottom first
int depth = 0;

int stack_index(const Window *w)
{
    for (int i = 0; i < depth; i++)
        if (stack[i] == w)
            return i;
    return -1;
}

bool valid(const Window *w)
{
    return w != nullptr && w->in_use && stack_index(w) >= 0;
}

bool covers(const Window *w, int r, int c)
{
    return r >= w->top && r < w->top + w->rows && c >= w->left && c < w->left + w->cols;
}

bool overlaps(const Window *a, const Window *b)
{
    return a->top < b->top + b->rows && b->top < a->top + a->rows && a->left < b->left + b->cols &&
           b->left < a->left + a->cols;
}

Cell &under_at(Window *w, int r, int c)
{
    return w->under[r - w->top][c - w->left];
}

void park_cursor()
{
    cursor_state.visible = false;
    cursor_state.row = SCREEN_ROWS;
    cursor_state.col = 0;
}

// The text cursor on a window cursor's cell (limited to the screen).
void show_cursor_at_window_cursor(const Window *w)
{
    int r = w->row + w->cur_row;
    int c = w->col + w->cur_col;
    cursor_state.row = r < 0 ? 0 : (r >= SCREEN_ROWS ? SCREEN_ROWS - 1 : r);
    cursor_state.col = c < 0 ? 0 : (c >= SCREEN_COLS ? SCREEN_COLS - 1 : c);
    cursor_state.visible = true;
}

// Moves stack[i] to the top, carrying each covered cell's contents along its chain.
void raise_to_top(int i)
{
    Window *w = stack[i];
    Window *above[MAX_WINDOWS];
    for (int r = w->top; r < w->top + w->rows; r++) {
        for (int c = w->left; c < w->left + w->cols; c++) {
            int m = 0;
            for (int j = i + 1; j < depth; j++)
                if (covers(stack[j], r, c))
                    above[m++] = stack[j];
            if (m == 0)
                continue;
            // Contents from the bottom: below w, w, above[0], ..., above[m-1].
            Cell below = under_at(w, r, c);
            Cell own = under_at(above[0], r, c);
            Cell content[MAX_WINDOWS];
            for (int k = 0; k < m; k++)
                content[k] = (k + 1 < m) ? under_at(above[k + 1], r, c) : screen_grid[r][c];
            // New chain: below, above[0], ..., above[m-1], w.
            under_at(above[0], r, c) = below;
            for (int k = 1; k < m; k++)
                under_at(above[k], r, c) = content[k - 1];
            under_at(w, r, c) = content[m - 1];
            screen_grid[r][c] = own;
        }
    }
    for (int j = i; j + 1 < depth; j++)
        stack[j] = stack[j + 1];
    stack[depth - 1] = w;
}

// Before output: raise the window when a window later in the stack overlaps it.
// Raising hides the text cursor unless the window has cursor-follow on.
void raise_if_covered(Window *w)
{
    int i = stack_index(w);
    bool covered = false;
    for (int j = i + 1; j < depth && !covered; j++)
        covered = overlaps(w, stack[j]);
    if (!covered)
        return;
    raise_to_top(i);
    if (w->follow)
        show_cursor_at_window_cursor(w);
    else
        park_cursor();
}

// One cell of the window's outer rectangle (the window is visible there).
void put_outer(Window *w, int r, int c, uint8_t ch, uint16_t attr)
{
    screen_grid[w->top + r][w->left + c] = Cell{ch, static_cast<uint8_t>(attr)};
}

// One cell of the interior.
void put_interior(Window *w, int r, int c, uint8_t ch, uint16_t attr)
{
    screen_grid[w->row + r][w->col + c] = Cell{ch, static_cast<uint8_t>(attr)};
}

void draw_border(Window *w, const uint8_t set[6])
{
    int last_r = w->rows - 1, last_c = w->cols - 1;
    for (int c = 1; c < last_c; c++) {
        put_outer(w, 0, c, set[2], w->border_attr);
        put_outer(w, last_r, c, set[2], w->border_attr);
    }
    for (int r = 1; r < last_r; r++) {
        put_outer(w, r, 0, set[3], w->border_attr);
        put_outer(w, r, last_c, set[3], w->border_attr);
    }
    put_outer(w, 0, 0, set[0], w->border_attr);
    put_outer(w, 0, last_c, set[1], w->border_attr);
    put_outer(w, last_r, 0, set[4], w->border_attr);
    put_outer(w, last_r, last_c, set[5], w->border_attr);
}

void blank_row(Window *w, int r)
{
    for (int c = 0; c < w->width; c++)
        put_interior(w, r, c, ' ', w->attr);
}

void after_write(Window *w)
{
    if (w->follow)
        show_cursor_at_window_cursor(w);
}

// A free slot, pushed on top of the stack, covering the given outer rectangle.
Window *push_window(int top, int left, int rows, int cols)
{
    if (depth >= MAX_WINDOWS)
        return nullptr;
    Window *w = nullptr;
    for (auto &slot : pool)
        if (!slot.in_use) {
            w = &slot;
            break;
        }
    if (w == nullptr)
        return nullptr;
    std::memset(static_cast<void *>(w), 0, sizeof *w);
    w->in_use = true;
    w->top = top;
    w->left = left;
    w->rows = rows;
    w->cols = cols;
    w->saved_cursor = cursor_state;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            w->under[r][c] = screen_grid[top + r][left + c];
    stack[depth++] = w;
    return w;
}

void pop_window(Window *w)
{
    int i = stack_index(w);
    raise_to_top(i);
    for (int r = 0; r < w->rows; r++)
        for (int c = 0; c < w->cols; c++)
            screen_grid[w->top + r][w->left + c] = w->under[r][c];
    cursor_state = w->saved_cursor;
    depth--;
    w->in_use = false;
}

// Shared by wn_puts and wn_putsa: clipped at the right edge, nothing below the interior.
void put_text(Window *w, int row, int col, const char *text, uint16_t attr)
{
    if (!valid(w) || text == nullptr || row < 0 || col < 0 || row >= w->height || col >= w->width)
        return;
    raise_if_covered(w);
    int n = static_cast<int>(std::strlen(text));
    int c = col;
    for (int i = 0; i < n && c < w->width; i++, c++)
        put_interior(w, row, c, static_cast<uint8_t>(text[i]), attr);
    w->cur_row = row;
    w->cur_col = col + n < w->width ? col + n : w->width;
    after_write(w);
}

void write_title(Window *w, const char *text, uint16_t attr)
{
    if (!valid(w) || text == nullptr)
        return;
    int b = w->bordered ? 2 : 0;
    int n = static_cast<int>(std::strlen(text));
    if (n > w->width + b)
        return;
    raise_if_covered(w);
    int start = (w->width + b) / 2 - n / 2; // outer-relative column
    for (int i = 0; i < n; i++)
        put_outer(w, 0, start + i, static_cast<uint8_t>(text[i]), attr);
}

} // namespace

WindowHandle open_window(int page, int row, int col, int width, int height, uint16_t attr,
                         uint16_t border_attr)
{
    bool bordered = page != PAGE_BORDERLESS;
    int b = bordered ? 2 : 0;
    if (row < 0 || col < 0 || width < 1 || height < 1 || row + height + b > SCREEN_ROWS ||
        col + width + b > SCREEN_COLS)
        return nullptr;
    Window *w = push_window(row, col, height + b, width + b);
    if (w == nullptr)
        return nullptr;
    w->bordered = bordered;
    w->row = bordered ? row + 1 : row;
    w->col = bordered ? col + 1 : col;
    w->width = width;
    w->height = height;
    w->attr = attr;
    w->border_attr = border_attr;
    if (bordered)
        draw_border(w, DOUBLE_BORDER);
    for (int r = 0; r < height; r++)
        blank_row(w, r);
    park_cursor();
    return w;
}

WindowHandle save_region(int page, int row, int col, int width, int height)
{
    (void)page;
    if (row < 0 || col < 0 || width < 0 || height < 0 || row + height + 2 > SCREEN_ROWS ||
        col + width + 2 > SCREEN_COLS)
        return nullptr;
    // A region shows what is on the screen: its chain link changes nothing.
    Window *w = push_window(row, col, height + 2, width + 2);
    if (w == nullptr)
        return nullptr;
    w->row = row;
    w->col = col;
    w->width = width + 2;
    w->height = height + 2;
    return w;
}

void wn_close(WindowHandle w)
{
    if (valid(w))
        pop_window(w);
}

void wn_restore(WindowHandle w)
{
    if (valid(w))
        pop_window(w);
}

void wn_title(WindowHandle w, const char *text)
{
    if (valid(w))
        write_title(w, text, w->border_attr);
}

void wn_titlea(WindowHandle w, const char *text, uint16_t attr)
{
    write_title(w, text, attr);
}

void wn_puts(WindowHandle w, int row, int col, const char *text)
{
    if (valid(w))
        put_text(w, row, col, text, w->attr);
}

void wn_putsa(WindowHandle w, int row, int col, const char *text, uint16_t attr)
{
    put_text(w, row, col, text, attr);
}

void wn_putc(WindowHandle w, int row, int col, char ch)
{
    char text[2] = {ch, 0};
    if (valid(w) && ch != 0)
        put_text(w, row, col, text, w->attr);
}

void wn_putca(WindowHandle w, int row, int col, char ch, uint16_t attr)
{
    char text[2] = {ch, 0};
    if (ch != 0)
        put_text(w, row, col, text, attr);
}

void wn_printf(WindowHandle w, const char *format, ...)
{
    if (!valid(w) || format == nullptr)
        return;
    char text[257];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > 256)
        n = 256;
    raise_if_covered(w);
    for (int i = 0; i < n; i++) {
        uint8_t ch = static_cast<uint8_t>(text[i]);
        switch (ch) {
        case '\n':
            if (w->cur_row + 1 >= w->height) {
                wn_delrow(w, 0);
                w->cur_row = w->height - 1;
            } else {
                w->cur_row++;
            }
            w->cur_col = 0;
            break;
        case '\r':
            w->cur_col = 0;
            break;
        case 8:
        case 127:
            if (w->cur_col > 0)
                w->cur_col--;
            if (w->cur_row >= 0 && w->cur_row < w->height && w->cur_col < w->width)
                put_interior(w, w->cur_row, w->cur_col, ' ', w->attr);
            break;
        case '\t':
            w->cur_col = (w->cur_col / 8 + 1) * 8;
            if (w->cur_col > w->width)
                w->cur_col = w->width;
            break;
        case 7:
            teletype_char(7);
            break;
        default:
            if (w->cur_col >= w->width)
                break; // no wrapping: dropped at the right edge
            if (w->cur_row >= 0 && w->cur_row < w->height)
                put_interior(w, w->cur_row, w->cur_col, ch, w->attr);
            w->cur_col++;
            break;
        }
    }
    after_write(w);
}

void wn_locate(WindowHandle w, int row, int col)
{
    if (!valid(w))
        return;
    w->cur_row = row;
    w->cur_col = col;
    if (w->follow)
        show_cursor_at_window_cursor(w);
}

void wn_fixcsr(WindowHandle w)
{
    if (valid(w))
        show_cursor_at_window_cursor(w);
}

void wn_sync(WindowHandle w, int flag)
{
    if (valid(w))
        w->follow = flag != 0;
}

void wn_insrow(WindowHandle w, int row)
{
    if (!valid(w) || row < 0 || row >= w->height)
        return;
    raise_if_covered(w);
    for (int r = w->height - 1; r > row; r--)
        for (int c = 0; c < w->width; c++)
            screen_grid[w->row + r][w->col + c] = screen_grid[w->row + r - 1][w->col + c];
    blank_row(w, row);
}

void wn_delrow(WindowHandle w, int row)
{
    if (!valid(w) || row < 0 || row >= w->height)
        return;
    raise_if_covered(w);
    for (int r = row; r + 1 < w->height; r++)
        for (int c = 0; c < w->width; c++)
            screen_grid[w->row + r][w->col + c] = screen_grid[w->row + r + 1][w->col + c];
    blank_row(w, w->height - 1);
}

void wn_clr(WindowHandle w)
{
    if (!valid(w))
        return;
    raise_if_covered(w);
    for (int r = 0; r < w->height; r++)
        blank_row(w, r);
    w->cur_row = 0;
    w->cur_col = 0;
    after_write(w);
}

void wn_dborder(WindowHandle w, uint8_t ul, uint8_t ur, uint8_t horiz, uint8_t vert, uint8_t ll,
                uint8_t lr)
{
    if (!valid(w) || !w->bordered)
        return;
    raise_if_covered(w);
    const uint8_t set[6] = {ul, ur, horiz, vert, ll, lr};
    draw_border(w, set);
}

void wn_scroll(WindowHandle w, int flag)
{
    if (valid(w))
        w->scroll_flag = flag;
}

int wn_activate(WindowHandle w)
{
    if (!valid(w))
        return 0;
    raise_if_covered(w);
    return 1;
}

void clear_screen(uint16_t attr)
{
    for (auto &row : screen_grid)
        for (auto &cell : row)
            cell = Cell{' ', static_cast<uint8_t>(attr)};
}

HitArea wn_area(WindowHandle w, int row0, int row1, int col0, int col1)
{
    if (w == nullptr)
        return {0, -1, 0, -1};
    return {w->row + row0, w->row + row1, w->col + col0, w->col + col1};
}

WindowHandle show_popup_table(int page, int row, int col, int width, int height, uint16_t attr,
                              uint16_t border_attr, const PopupTable &table)
{
    WindowHandle w = open_window(page, row, col, width, height, attr, border_attr);
    if (w == nullptr)
        return nullptr;
    for (const PopupItem &item : table.items) {
        if (item.row == 99)
            break;
        wn_puts(w, item.row, item.col, item.text);
    }
    return w;
}

void screen_reset()
{
    for (auto &slot : pool)
        slot.in_use = false;
    depth = 0;
    clear_screen(0x07);
    park_cursor();
    cursor_state.shape_start = 6;
    cursor_state.shape_end = 7;
    use_colour_colours();
    text_mode = 3;
}

int open_window_count()
{
    return depth;
}
