// The browser controller: one operation from the drive prompt to the archiver and back.
//
// States: drive prompt -> directory panel <-> file panel -> operation. The path window
// lives while a drive is being browsed; the sub-directory window and the key-help box for
// one visit of the directory panel; the file list window through the directory panel and
// the file panel. After the operation the list file it created is removed,
// whatever became of it, and the start directory is made current again.
#include "controller/browse.h"

#include <cstring>

#include "archive/list_file.h"
#include "archive/operation_notices.h"
#include "archive/request.h"
#include "archive/run_tool.h"
#include "archive/zip_options.h"
#include "browser/lists.h"
#include "browser/notice.h"
#include "browser/panels.h"
#include "contract/archivers.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace
{

constexpr char PATH_LABEL[] = "Current Path                  ";

// What one call holds: the operation's request, its row, the browse path and the four
// windows.
struct Browser {
    OperationRequest request;
    const OperationRow *row;
    MouseHandle mouse;
    char path[KELVA_PATH_SIZE];
    char start[KELVA_PATH_SIZE];
    char tools[KELVA_PATH_SIZE]; // where the archivers lie: the directory pinned at start-up
    CutNoticed cut_noticed;      // the directory whose cut lists were told, once each
    DirList dirs;
    FileList files;
    int file_count;
    WindowHandle path_window, dir_window, file_window, help_box;

    // The lists' entries are released however the call ends.
    ~Browser()
    {
        free_file_list(files);
        free_dir_list(dirs);
    }
};

void close_window(WindowHandle *w)
{
    if (*w)
        wn_close(*w);
    *w = nullptr;
}

void set_file_window_focus(WindowHandle w, bool focused)
{
    if (!w)
        return;
    const uint8_t *b = focused ? DOUBLE_BORDER : SINGLE_BORDER;
    wn_dborder(w, b[0], b[1], b[2], b[3], b[4], b[5]);
    wn_titlea(w, " FILE LIST ", focused ? colours.panel_title_attr : colours.panel_attr);
}

// How a visit of the directory panel ended: on to the file panel, Esc at the root, or a
// window could not be opened (nothing told yet).
enum class Visit { to_files = 0, back = 1, no_window = -1 };

// Opens the windows of the directory panel for the directory the browse path names (it
// ends in '\*') and runs the panel.
Visit directory_visit(Browser *b)
{
    b->dir_window =
        open_window(PAGE_BORDERED, 9, 1, 15, 10, colours.panel_attr, colours.panel_title_attr);
    if (!b->dir_window)
        return Visit::no_window;
    wn_title(b->dir_window, "SUB-DIRECTORIES");
    bool dirs_cut = false, files_cut = false;
    int dir_count = scan_subdirs(b->path, b->dirs, b->dir_window, &dirs_cut);

    // The path ends in '*': the pattern's '*' is already there.
    const char *pattern = b->row->pattern + 1;
    if (strlen(b->path) + strlen(pattern) >= KELVA_PATH_SIZE)
        return Visit::no_window;
    strcat(b->path, pattern);
    wn_putsa(b->path_window, 0, 1, PATH_LABEL, colours.panel_title_attr);
    wn_puts(b->path_window, 1, 1, b->path);

    b->file_count = scan_files(b->files, b->path, &files_cut);
    sort_names(b->files, b->file_count);

    b->file_window =
        open_window(PAGE_BORDERED, 4, 60, 17, 16, colours.panel_attr, colours.panel_title_attr);
    if (!b->file_window)
        return Visit::no_window;
    set_file_window_focus(b->file_window, false);
    wn_scroll(b->file_window, 1);
    list_fill(b->files, b->file_window);

    b->help_box = open_directory_help();
    if (!b->help_box)
        return Visit::no_window;

    // Told over the complete screen; a cut list once per directory, not at every return
    // from the file panel.
    notice_list_cut_once(&b->cut_noticed, b->path, dirs_cut || files_cut);
    if (dir_count == 0 && b->file_count == 0 && !directory_readable(b->path))
        notice_unreadable_directory();

    DirectoryPanel panel = {b->path,        b->files,       b->dirs,
                            dir_count,      b->file_count,  b->dir_window,
                            b->path_window, b->file_window, b->request.operation,
                            &b->cut_noticed};
    DirectoryExit result = directory_panel(&panel, b->mouse);
    b->file_count = panel.file_count;
    return result == DirectoryExit::to_files ? Visit::to_files : Visit::back;
}

// Back from the file panel to the directory panel: the same directory, pattern removed.
void strip_pattern(Browser *b)
{
    size_t len = strlen(b->path);
    size_t cut = strlen(b->row->pattern);
    b->path[len - cut] = '*';
    b->path[len - cut + 1] = '\0';
}

// The operation on what the user confirmed, in the browsed directory (now current).
// False when nothing was run because the directory or a chosen name no longer leads to
// what was listed.
bool run_operation(Browser *b)
{
    OperationRequest &request = b->request;
    request = {};
    request.operation = b->row->operation;
    chosen_add_marked(&request.chosen, b->files, b->file_count);
    if (!chosen_unchanged(request.chosen))
        return false;
    switch (request.operation) {
    case Operation::zip: {
        int written = write_list_file(b->files, b->file_count);
        if (written == LIST_FILE_TAKEN)
            notice_list_file_taken();
        else if (written == LIST_FILE_FAILED)
            notice_list_file_failed();
        else if (written == 0)
            notice_no_files_selected();
        else if (zip_options(&request, b->mouse) == 0)
            return run_tool(&request, b->tools, b->mouse) == ToolRun::done;
        return true;
    }
    case Operation::view:
    case Operation::unzip:
    case Operation::zip_to_exe:
        break; // the picked archive
    }
    request.archive = picked_name(b->files, b->file_count);
    if (!request.archive.empty())
        return run_tool(&request, b->tools, b->mouse) == ToolRun::done;
    return true;
}

// A browse path at a drive's root: the drive, ":\" and the pattern ("C:\*.*").
bool at_root(const Browser *b)
{
    return strlen(b->path) == 3 + strlen(b->row->pattern);
}

// The whole state table. True when an operation ran (or was started and given up), false
// when the user went back to the main menu from a panel or the drive prompt.
bool browse_drive_and_run(Browser *b)
{
    for (;;) {
        // Drive prompt.
        memset(b->path, 0, sizeof b->path);
        memcpy(b->path, " :\\*", 4);
        b->path_window =
            open_window(PAGE_BORDERED, 4, 1, 54, 2, colours.panel_attr, colours.panel_title_attr);
        if (!b->path_window) {
            notice_problem(NO_WINDOW_TEXT);
            return false;
        }
        if (select_drive(b->path, b->path_window, b->mouse) == DriveExit::back) {
            close_window(&b->path_window);
            return false;
        }

        for (;;) {
            Visit r = directory_visit(b);
            if (r != Visit::to_files) {
                close_window(&b->help_box);
                close_window(&b->file_window);
                close_window(&b->dir_window);
                close_window(&b->path_window);
                if (r == Visit::no_window) {
                    notice_problem(NO_WINDOW_TEXT);
                    return false;
                }
                break; // Esc at the root: the drive prompt again
            }
            close_window(&b->help_box);
            close_window(&b->dir_window);
            set_file_window_focus(b->file_window, true);

            if (file_panel(b->files, b->file_count, b->file_window, b->row->panel, b->mouse) ==
                FilePanelExit::confirmed) {
                change_to_path(b->path);
                close_window(&b->file_window);
                close_window(&b->path_window);
                if (run_operation(b))
                    return true;
                // The directory changed since it was listed: nothing ran; the user is
                // told and sees its lists read again.
                release_list_file();
                b->request.chosen = {};
                notice_directory_changed();
                strip_pattern(b);
                b->path_window = open_window(PAGE_BORDERED, 4, 1, 54, 2, colours.panel_attr,
                                             colours.panel_title_attr);
                if (!b->path_window) {
                    notice_problem(NO_WINDOW_TEXT);
                    return true;
                }
                continue;
            }
            // Esc or Tab: Zip at a drive's root ('C:\*.*') goes to the main menu.
            if (b->row->root_leaves && at_root(b)) {
                close_window(&b->file_window);
                close_window(&b->path_window);
                return false;
            }
            strip_pattern(b);
            wn_insrow(b->path_window, 1);
            wn_puts(b->path_window, 1, 1, b->path);
            close_window(&b->file_window);
        }
    }
}

} // namespace

void browse(Operation operation, MouseHandle mouse)
{
    Browser b = {};
    b.row = operation_row(operation);
    if (!b.row)
        return;
    b.request.operation = operation;
    b.mouse = mouse;
    dos_get_cwd(b.start, sizeof b.start);
    // Started from a launch folder, the start directory is that folder's drive, while the
    // archivers stay in the program's own directory; without a pinned directory they are
    // in the start directory.
    if (dos_pinned_dir(b.tools, sizeof b.tools) < 0)
        strcpy(b.tools, b.start);

    browse_drive_and_run(&b);
    // Only the list file this operation created goes, whatever became of the operation;
    // a file of that name that was there before is the user's.
    release_list_file();
    change_to_path(b.start);
}
