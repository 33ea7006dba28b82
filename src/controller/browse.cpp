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
#include "archive/notices.h"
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

// What one call holds: the buffers of the operation and the four windows.
struct Browser {
    Operation operation;
    MouseHandle mouse;
    char path[DOS_PATH_SIZE];
    char start[DOS_PATH_SIZE];
    char tools[DOS_PATH_SIZE]; // where the archivers lie: the directory pinned at start-up
    char options[8];
    char name[10];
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

const char *pattern_of(Operation operation)
{
    return operation == Operation::zip ? "*.*" : "*.zip";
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
    const char *pattern = pattern_of(b->operation) + 1;
    if (strlen(b->path) + strlen(pattern) >= DOS_PATH_SIZE)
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
    notice_list_cut_once(b->path, dirs_cut || files_cut);
    if (dir_count == 0 && b->file_count == 0 && !directory_readable(b->path))
        notice_unreadable_directory();

    DirectoryPanel panel = {b->path,        b->files,       b->dirs,
                            dir_count,      b->file_count,  b->dir_window,
                            b->path_window, b->file_window, b->operation};
    DirectoryExit result = directory_panel(&panel, b->mouse);
    b->file_count = panel.file_count;
    return result == DirectoryExit::to_files ? Visit::to_files : Visit::back;
}

// Back from the file panel to the directory panel: the same directory, pattern removed.
void strip_pattern(Browser *b)
{
    size_t len = strlen(b->path);
    size_t cut = strlen(pattern_of(b->operation));
    b->path[len - cut] = '*';
    b->path[len - cut + 1] = '\0';
}

// The base name of the picked archive: the first marked entry up to its period.
void take_picked_name(Browser *b)
{
    for (int i = 0; i < b->file_count; i++) {
        const char *text = b->files[i]->text;
        if ((uint8_t)text[MARK_BYTE] != (uint8_t)MARK)
            continue;
        int n = 0;
        while (n < 8 && text[n] != '.' && text[n] != ' ')
            b->name[n] = text[n], n++;
        b->name[n] = '\0';
        return;
    }
}

// The operation on what the user confirmed, in the browsed directory (now current).
// False when nothing was run because the directory or a chosen name no longer leads to
// what was listed.
bool run_operation(Browser *b)
{
    strcpy(b->options, switch_word(PKZIP_ADD).text);
    b->name[0] = '\0';
    chosen_reset();
    chosen_add_marked(b->files, b->file_count);
    if (!chosen_unchanged())
        return false;
    if (b->operation == Operation::zip) {
        int written = write_list_file(b->files, b->file_count);
        if (written == LIST_FILE_TAKEN)
            notice_list_file_taken();
        else if (written == LIST_FILE_FAILED)
            notice_list_file_failed();
        else if (written == 0)
            notice_no_files_selected();
        else if (zip_options(b->options, b->name, b->mouse) == 0)
            return run_tool(Operation::zip, b->tools, b->options, b->name, LIST_ARGUMENT,
                            b->mouse) == ToolRun::done;
        return true;
    }
    take_picked_name(b);
    if (b->name[0])
        return run_tool(b->operation, b->tools, b->options, b->name, nullptr, b->mouse) ==
               ToolRun::done;
    return true;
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

            if (file_panel(b->files, b->file_count, b->file_window, panel_mode_of(b->operation),
                           b->mouse) == FilePanelExit::confirmed) {
                change_to_path(b->path);
                close_window(&b->file_window);
                close_window(&b->path_window);
                if (run_operation(b))
                    return true;
                // The directory changed since it was listed: nothing ran; the user is
                // told and sees its lists read again.
                release_list_file();
                chosen_reset();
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
            if (strlen(b->path) == 6) {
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
    b.operation = operation;
    b.mouse = mouse;
    strcpy(b.options, switch_word(PKZIP_ADD).text);
    dos_get_cwd(b.start, sizeof b.start);
    // Started from a launch folder, the start directory is that folder's drive, while the
    // archivers stay in the program's own directory; without a pinned directory they are
    // in the start directory.
    if (dos_pinned_dir(b.tools, sizeof b.tools) < 0)
        strcpy(b.tools, b.start);

    notice_list_cut_forget();
    browse_drive_and_run(&b);
    // Only the list file this operation created goes, whatever became of the operation;
    // a file of that name that was there before is the user's.
    release_list_file();
    chosen_reset();
    change_to_path(b.start);
}
