// The scrolling name lists: drawing the first page of a file list, and moving the
// bar by lines or by a page through a directory list (10 rows) or a file list
// (16 rows). The panels keep the view (ListView: the list, the entry under the bar
// and its row) and pass it in; a line move redraws only the old and the new bar row
// and lets the window layer scroll the rest by one row.
#include <cstring>

#include "browser/panels.h"

// What a list kind stands for.
struct KindLayout {
    int rows;    // R: rows the window shows
    char end;    // the character that ends an entry's text
    bool is_dir; // directory rows are padded to column 13
};

static KindLayout layout_of(ListKind kind)
{
    if (kind == ListKind::directories)
        return {10, '\0', true};
    return {16, '\n', false};
}

// The bytes of an entry: a DirName's name or a FileEntry's text.
static const char *entry_text(const ListView &view, int index)
{
    if (view.kind == ListKind::directories)
        return view.dirs[index]->name;
    return view.files[index]->text;
}

// Draws the entry at index on a window row in attr: a blank at column 1, its text from
// column 2 up to its end character and, for a directory, blanks up to column 13.
static void draw_entry(WindowHandle window, const ListView &view, int index, int row, uint16_t attr)
{
    KindLayout layout = layout_of(view.kind);
    const char *text = entry_text(view, index);
    wn_putca(window, row, 1, ' ', attr);
    int length = 0;
    while (text[length] != layout.end && text[length] != '\0' && length < 15) {
        wn_putca(window, row, 2 + length, text[length], attr);
        length++;
    }
    if (layout.is_dir)
        list_pad(length, window, row, attr);
}

ListView directory_list_view(DirName *const *dirs, int count)
{
    return {ListKind::directories, dirs, nullptr, count, 0, 0};
}

ListView file_list_view(FileEntry *const *files, int count)
{
    return {ListKind::files, nullptr, files, count, 0, 0};
}

void list_pad(int length, WindowHandle window, int row, uint16_t attr)
{
    for (int col = length + 2; col <= 13; col++)
        wn_putca(window, row, col, ' ', attr);
}

void list_fill(FileEntry *const *files, WindowHandle window)
{
    for (int row = 0; row < 16 && files[row] != nullptr; row++) {
        const char *text = files[row]->text;
        for (int i = 0; text[i] != '\n' && text[i] != '\0' && i < 14; i++)
            wn_putc(window, row, 2 + i, text[i]);
    }
}

void list_step(WindowHandle window, ListView *view, Direction direction, int lines)
{
    KindLayout layout = layout_of(view->kind);
    bool down = direction == Direction::down;
    int target = down ? view->index + lines : view->index - lines;
    if (target < 0 || target > view->count - 1)
        return;
    draw_entry(window, *view, view->index, view->row, colours.panel_attr);
    if (down) {
        view->row += lines;
        if (view->row > layout.rows - 1) {
            wn_delrow(window, 0);
            view->row = layout.rows - 1;
        }
    } else {
        view->row -= lines;
        if (view->row < 0) {
            wn_insrow(window, 0);
            view->row = 0;
        }
    }
    view->index = target;
    draw_entry(window, *view, view->index, view->row, swap_attr(colours.panel_attr));
}

void list_page(WindowHandle window, ListView *view, Direction direction)
{
    KindLayout layout = layout_of(view->kind);
    int last_row = layout.rows - 1;
    int count = view->count;
    draw_entry(window, *view, view->index, view->row, colours.panel_attr);
    if (direction == Direction::down) {
        if (view->row == last_row) {
            // The next page: the entries after the old bottom one, the bar on the last.
            wn_clr(window);
            view->row = 0;
            while (view->row < layout.rows && view->index < count - 1) {
                view->index++;
                draw_entry(window, *view, view->index, view->row, colours.panel_attr);
                view->row++;
            }
            view->row--;
        } else {
            // The bar to the bottom row, or to the last entry when it is on this page.
            int index = view->index + last_row - view->row;
            if (index > count - 1) {
                view->row = last_row - (index - (count - 1));
                view->index = count - 1;
            } else {
                view->index = index;
                view->row = last_row;
            }
        }
    } else {
        if (view->row == 0) {
            // The page that begins R entries before the old top one, the bar on top.
            wn_clr(window);
            view->index -= layout.rows;
            if (view->index < 0)
                view->index = 0;
            for (int r = 0; r < layout.rows && view->index + r < count; r++)
                draw_entry(window, *view, view->index + r, r, colours.panel_attr);
        } else {
            view->index -= view->row;
        }
        view->row = 0;
    }
    draw_entry(window, *view, view->index, view->row, swap_attr(colours.panel_attr));
}

bool list_scroll_key(WindowHandle window, ListView *view, uint16_t key)
{
    switch (key) {
    case KEY_DOWN:
        list_step(window, view, Direction::down, 1);
        return true;
    case KEY_UP:
        list_step(window, view, Direction::up, 1);
        return true;
    case KEY_PGDN:
        if (view->index < view->count - 1)
            list_page(window, view, Direction::down);
        return true;
    case KEY_PGUP:
        if (view->index > 0)
            list_page(window, view, Direction::up);
        return true;
    default:
        return false;
    }
}

bool list_move_to_row(WindowHandle window, ListView *view, int row)
{
    if (view->count == 0)
        return false;
    if (row > view->row) {
        int n = row - view->row;
        if (view->index + n > view->count - 1)
            return false; // an empty row under the last entry
        list_step(window, view, Direction::down, n);
    } else if (row < view->row) {
        list_step(window, view, Direction::up, view->row - row);
    }
    return true;
}
