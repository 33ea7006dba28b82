// The directory panel: the loop in which the user walks one drive's directory tree in
// the sub-directory window. Every change of directory rewrites the browse path in the
// path window, rescans the sub-directories and the files, and redraws both lists.
// Returns 0 when the user asks for a non-empty file list, 1 on Esc at the root.
#include <cstring>

#include "browser/notice.h"
#include "browser/panels.h"
#include "contract/archivers.h"

// Hit areas, tested in this order.
enum { AREA_HELP, AREA_DIRS, AREA_FILES };
static const HitArea PANEL_AREAS[] = {
    {10, 16, 26, 31}, // key names of the key-help box
    {10, 19, 3, 15},  // the directory list
    {4, 21, 60, 78},  // the file list window with its border
};

// The key a click on the key-help box stands for, or 0 for a cell without one.
static uint16_t help_key(int screen_row, int screen_col)
{
    switch (screen_row) {
    case 10:
        if (screen_col == 27)
            return KEY_UP;
        if (screen_col == 29)
            return KEY_DOWN;
        return 0;
    case 11:
        return KEY_PGUP;
    case 12:
        return KEY_PGDN;
    case 14:
        return KEY_ENTER;
    case 15:
        return KEY_TAB;
    case 16:
        return KEY_ESC;
    default:
        return 0;
    }
}

struct DirPanel {
    char *path;
    FileEntry **files;
    DirName **dirs;
    int dir_count;
    int *file_count;
    WindowHandle dir_window, path_window, file_window;
    int pattern_length;    // 3 for "*.*" (Zip), 5 for "*.zip"
    const char *extension; // what follows the '*' of the pattern
    int position, row, index;
    char mode[3];
};

// Steps shared by entering a directory and going up, once the browse path names the new
// directory with '\*' at its end: new sub-directory list with the bar on its first name,
// the pattern appended, and the new file list.
static void rescan(DirPanel *p)
{
    wn_clr(p->dir_window);
    bool dirs_cut = false;
    p->dir_count = scan_subdirs(p->path, p->dirs, p->dir_window, &dirs_cut);
    p->position = 1;
    p->row = 0;
    p->index = 0;

    strcat(p->path, p->extension);
    wn_puts(p->path_window, 1, 1, p->path);

    wn_clr(p->file_window);
    bool files_cut = false;
    *p->file_count = scan_files(p->files, p->path, &files_cut);
    sort_names(p->files, *p->file_count);
    list_fill(p->files, p->file_window);

    // A new directory: told once, after both lists are drawn.
    notice_list_cut_once(p->path, dirs_cut || files_cut);
    if (p->dir_count == 0 && *p->file_count == 0 && !directory_readable(p->path))
        notice_unreadable_directory();
}

// The directory under the bar becomes the browsed one, unless its path would not fit.
// True when it was entered.
static bool enter_directory(DirPanel *p)
{
    const char *name = p->dirs[p->index]->name;
    size_t base = strlen(p->path) - p->pattern_length; // where the pattern's '*' stands
    size_t new_length = base + strlen(name) + 1 + p->pattern_length;
    if (new_length > DOS_PATH_MAX) {
        notice_path_too_long();
        return false;
    }
    strcpy(p->path + base, name);
    strcat(p->path, "\\*");
    wn_puts(p->path_window, 1, 1, p->path);
    rescan(p);
    return true;
}

// Esc: 1 at the root; otherwise the parent directory becomes the browsed one.
static int go_up(DirPanel *p)
{
    size_t length = strlen(p->path);
    if (length == (size_t)(3 + p->pattern_length))
        return 1;
    p->path[length - p->pattern_length - 1] = '\0'; // the pattern and the '\' before it
    char *last = strrchr(p->path, '\\');
    last[1] = '*';
    last[2] = '\0';
    wn_insrow(p->path_window, 1);
    wn_puts(p->path_window, 1, 1, p->path);
    rescan(p);
    return 0;
}

static void step(DirPanel *p, char direction, int limit, int lines)
{
    p->mode[1] = direction;
    list_step(p->dir_window, &p->position, limit, &p->row, reinterpret_cast<void **>(p->dirs),
              &p->index, p->mode, lines);
}

static void page(DirPanel *p, char direction)
{
    p->mode[1] = direction;
    list_page(p->dir_window, &p->position, p->dir_count, &p->row,
              reinterpret_cast<void **>(p->dirs), &p->index, p->mode);
}

int directory_panel(char *path, FileList files, DirList dirs, int dir_count, int *file_count,
                    WindowHandle dir_window, WindowHandle path_window, WindowHandle file_window,
                    Operation operation, MouseHandle mouse)
{
    DirPanel p = {path,
                  files,
                  dirs,
                  dir_count,
                  file_count,
                  dir_window,
                  path_window,
                  file_window,
                  operation == Operation::zip ? 3 : 5,
                  operation == Operation::zip ? ".*" : ".zip",
                  1,
                  0,
                  0,
                  {'d', 'd', '\0'}};

    for (;;) {
        InputEvent in = input_poll(mouse, PANEL_AREAS, 3);
        bool by_click = in.kind == INPUT_CLICK;
        uint16_t key = 0;
        if (in.kind == INPUT_KEY) {
            key = in.key;
        } else if (in.kind == INPUT_CLICK) {
            if (in.area == AREA_HELP) {
                key = help_key(in.row, in.col);
            } else if (in.area == AREA_FILES) {
                key = KEY_TAB;
            } else if (p.dir_count > 0) {
                // A click on a name moves the bar there and enters that directory.
                int r = in.row - 10;
                if (r > p.row) {
                    int n = r - p.row;
                    if (p.position + n > p.dir_count)
                        continue; // an empty row under the last name
                    step(&p, 'd', 0, n);
                } else if (r < p.row) {
                    step(&p, 'u', 0, p.row - r);
                }
                key = KEY_ENTER;
            }
        }

        switch (key) {
        case KEY_TAB:
            if (*p.file_count > 0) {
                if (by_click)
                    input_drop_double_click(); // the file panel takes over the same cells
                return 0;
            }
            break;
        case KEY_DOWN:
            if (p.dir_count > 0 && p.position < p.dir_count)
                step(&p, 'd', p.dir_count, 1);
            break;
        case KEY_UP:
            if (p.dir_count > 0 && p.position > 1)
                step(&p, 'u', 1, 1);
            break;
        case KEY_PGDN:
            if (p.dir_count > 0 && p.position < p.dir_count)
                page(&p, 'd');
            break;
        case KEY_PGUP:
            if (p.dir_count > 0 && p.position > 1)
                page(&p, 'u');
            break;
        case KEY_ENTER:
            if (p.dir_count > 0 && enter_directory(&p) && by_click)
                input_drop_double_click(); // a new list under the pointer
            break;
        case KEY_ESC:
            if (go_up(&p))
                return 1;
            if (by_click)
                input_drop_double_click();
            break;
        default:
            break;
        }
    }
}
