// The directory panel: the loop in which the user walks one drive's directory tree in
// the sub-directory window. Every change of directory rewrites the browse path in the
// path window, rescans the sub-directories and the files, and redraws both lists.
// It ends when the user asks for a non-empty file list, or on Esc at the root.
#include <cstring>

#include "browser/help_box.h"
#include "browser/notice.h"
#include "browser/panels.h"
#include "contract/archivers.h"

// The key-help box beside the sub-directory list, at screen row 9, column 22.
static const HelpLine directory_help_lines[] = {{5, "<   >    Goto FILE LIST"},
                                                {6, "<   >    Back one level"}};
static const HelpKey directory_help_keys[] = {{5, 3, "TAB", KEY_TAB, 3, 8},
                                              {6, 3, "ESC", KEY_ESC, 3, 8}};
static const HelpBox directory_help = {
    9, 22, 31, 7, "DIRECTORIES", "Select Directory", directory_help_lines, 2, directory_help_keys,
    2};

WindowHandle open_directory_help()
{
    return open_help_box(directory_help);
}

// Hit areas, tested in this order; the value is the area's index in the panel's list.
enum class Area { help = 0, dirs = 1, files = 2 };

// The panel's state beside what the caller gave: the pattern and the directory list's view.
struct DirPanel {
    DirectoryPanel *panel;
    int pattern_length;    // the operation's pattern: 3 for "*.*", 5 for "*.zip"
    const char *extension; // what follows the '*' of the pattern
    ListView view;         // the sub-directory list
};

// Steps shared by entering a directory and going up, once the browse path names the new
// directory with '\*' at its end: new sub-directory list with the bar on its first name,
// the pattern appended, and the new file list.
static void rescan(DirPanel *p)
{
    DirectoryPanel *d = p->panel;
    wn_clr(d->dir_window);
    bool dirs_cut = false;
    d->dir_count = scan_subdirs(d->path, d->dirs, d->dir_window, &dirs_cut);
    p->view = directory_list_view(d->dirs, d->dir_count);

    strcat(d->path, p->extension);
    wn_puts(d->path_window, 1, 1, d->path);

    wn_clr(d->file_window);
    bool files_cut = false;
    d->file_count = scan_files(d->files, d->path, &files_cut);
    sort_names(d->files, d->file_count);
    list_fill(d->files, d->file_window);

    // A new directory: told once, after both lists are drawn.
    notice_list_cut_once(d->cut_noticed, d->path, dirs_cut || files_cut);
    if (d->dir_count == 0 && d->file_count == 0 && !directory_readable(d->path))
        notice_unreadable_directory();
}

// The directory under the bar becomes the browsed one, unless its path would not fit.
// True when it was entered.
static bool enter_directory(DirPanel *p)
{
    DirectoryPanel *d = p->panel;
    const char *name = d->dirs[p->view.index]->name;
    size_t base = strlen(d->path) - p->pattern_length; // where the pattern's '*' stands
    size_t new_length = base + strlen(name) + 1 + p->pattern_length;
    if (new_length > KELVA_PATH_MAX) {
        notice_path_too_long();
        return false;
    }
    strcpy(d->path + base, name);
    strcat(d->path, "\\*");
    wn_puts(d->path_window, 1, 1, d->path);
    rescan(p);
    return true;
}

// Esc: false at the root; otherwise the parent directory becomes the browsed one (true).
static bool go_up(DirPanel *p)
{
    DirectoryPanel *d = p->panel;
    size_t length = strlen(d->path);
    if (length == (size_t)(3 + p->pattern_length))
        return false;
    d->path[length - p->pattern_length - 1] = '\0'; // the pattern and the '\' before it
    char *last = strrchr(d->path, '\\');
    last[1] = '*';
    last[2] = '\0';
    wn_insrow(d->path_window, 1);
    wn_puts(d->path_window, 1, 1, d->path);
    rescan(p);
    return true;
}

DirectoryExit directory_panel(DirectoryPanel *panel, MouseHandle mouse)
{
    const OperationRow *row = operation_row(panel->operation);
    if (!row)
        return DirectoryExit::back;
    DirPanel p = {panel, static_cast<int>(strlen(row->pattern)), row->pattern + 1,
                  directory_list_view(panel->dirs, panel->dir_count)};
    ListView &view = p.view;
    WindowHandle window = panel->dir_window;
    const HitArea areas[] = {
        help_box_area(directory_help),               // key names of the key-help box
        wn_area(window, 0, 9, 1, 13),                // the names of the directory list
        wn_area(panel->file_window, -1, 16, -1, 17), // the file list window with its border
    };

    for (;;) {
        InputEvent in = input_poll(mouse, areas, 3);
        bool by_click = in.kind == InputKind::click;
        uint16_t key = 0;
        if (in.kind == InputKind::key) {
            key = in.key;
        } else if (in.kind == InputKind::click) {
            Area area = static_cast<Area>(in.area);
            if (area == Area::help) {
                key = help_box_key(directory_help, in.row, in.col);
            } else if (area == Area::files) {
                key = KEY_TAB;
            } else if (view.count > 0) {
                // A click on a name moves the bar there and enters that directory.
                if (!list_move_to_row(window, &view, in.row - areas[1].row0))
                    continue; // an empty row under the last name
                key = KEY_ENTER;
            }
        }

        if (list_scroll_key(window, &view, key))
            continue;
        switch (key) {
        case KEY_TAB:
            if (panel->file_count > 0) {
                if (by_click)
                    input_drop_double_click(); // the file panel takes over the same cells
                return DirectoryExit::to_files;
            }
            break;
        case KEY_ENTER:
            if (view.count > 0 && enter_directory(&p) && by_click)
                input_drop_double_click(); // a new list under the pointer
            break;
        case KEY_ESC:
            if (!go_up(&p))
                return DirectoryExit::back;
            if (by_click)
                input_drop_double_click();
            break;
        default:
            break;
        }
    }
}
