// The scrolling name lists: drawing the first page of a file list, and moving the
// bar by lines or by a page through a directory list (10 rows) or a file list
// (16 rows). The panels keep the view state (position, row, index) and pass it in;
// a line move redraws only the old and the new bar row and lets the window layer
// scroll the rest by one row.
#include <cstring>

#include "browser/panels.h"

// What a ListMode's kind letter stands for.
struct ListKind {
    int rows;    // R: rows the window shows
    char end;    // the character that ends an entry's text
    bool is_dir; // directory rows are padded to column 13
};

static ListKind list_kind(const char *mode)
{
    if (mode[0] == 'd')
        return {10, '\0', true};
    return {16, '\n', false};
}

// The bytes of an entry: a DirName's name or a FileEntry's text.
static const char *entry_text(void **entries, int index, const ListKind &kind)
{
    if (kind.is_dir)
        return static_cast<DirName *>(entries[index])->name;
    return static_cast<FileEntry *>(entries[index])->text;
}

// Draws the entry at index on a window row in attr: a blank at column 1, its text from
// column 2 up to its end character and, for a directory, blanks up to column 13.
static void draw_entry(WindowHandle window, void **entries, int index, int row, uint16_t attr,
                       const ListKind &kind)
{
    const char *text = entry_text(entries, index, kind);
    wn_putca(window, row, 1, ' ', attr);
    int length = 0;
    while (text[length] != kind.end && text[length] != '\0' && length < 15) {
        wn_putca(window, row, 2 + length, text[length], attr);
        length++;
    }
    if (kind.is_dir)
        list_pad(length, window, row, attr);
}

void list_pad(int length, WindowHandle window, int row, uint16_t attr)
{
    for (int col = length + 2; col <= 13; col++)
        wn_putca(window, row, col, ' ', attr);
}

void list_fill(FileList files, WindowHandle window)
{
    for (int row = 0; row < 16 && files[row] != nullptr; row++) {
        const char *text = files[row]->text;
        for (int i = 0; text[i] != '\n' && text[i] != '\0' && i < 14; i++)
            wn_putc(window, row, 2 + i, text[i]);
    }
}

void list_step(WindowHandle window, int *position, int limit, int *row, void **entries, int *index,
               const char *mode, int lines)
{
    ListKind kind = list_kind(mode);
    if (*position == limit)
        return;
    draw_entry(window, entries, *index, *row, colours.panel_attr, kind);
    if (mode[1] == 'd') {
        *row += lines;
        *position += lines;
        if (*row > kind.rows - 1) {
            wn_delrow(window, 0);
            *row = kind.rows - 1;
        }
        *index += lines;
    } else {
        *row -= lines;
        *position -= lines;
        if (*row < 0) {
            wn_insrow(window, 0);
            *row = 0;
        }
        *index -= lines;
    }
    draw_entry(window, entries, *index, *row, swap_attr(colours.panel_attr), kind);
}

void list_page(WindowHandle window, int *position, int count, int *row, void **entries, int *index,
               const char *mode)
{
    ListKind kind = list_kind(mode);
    int last_row = kind.rows - 1;
    draw_entry(window, entries, *index, *row, colours.panel_attr, kind);
    if (mode[1] == 'd') {
        if (*row == last_row) {
            // The next page: the entries after the old bottom one, the bar on the last.
            wn_clr(window);
            *row = 0;
            while (*row < kind.rows && *index < count - 1) {
                (*index)++;
                draw_entry(window, entries, *index, *row, colours.panel_attr, kind);
                (*row)++;
            }
            (*row)--;
            *position = *index + 1;
        } else {
            // The bar to the bottom row, or to the last entry when it is on this page.
            *position += last_row - *row;
            if (*position > count) {
                *row = last_row - (*position - count);
                *position = count;
                *index = count - 1;
            } else {
                *index += last_row - *row;
                *row = last_row;
            }
        }
    } else {
        if (*row == 0) {
            // The page that begins R entries before the old top one, the bar on top.
            wn_clr(window);
            *position -= kind.rows;
            if (*position < 1)
                *position = 1;
            *index = *position - 1;
            for (int r = 0; r < kind.rows && *index + r < count; r++)
                draw_entry(window, entries, *index + r, r, colours.panel_attr, kind);
            *row = 0;
            *index = *position - 1;
        } else {
            *position -= *row;
            *index -= *row;
            *row = 0;
        }
    }
    draw_entry(window, entries, *index, *row, swap_attr(colours.panel_attr), kind);
}
