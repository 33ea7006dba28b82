// The browser's screens: the scrolling name lists, the drive prompt with its notices,
// the directory panel and the file list panel with marking and picking.
#pragma once

#include <cstdint>

#include "browser/lists.h"
#include "browser/operation.h"
#include "screen/input.h"
#include "screen/screen.h"

// ---- scrolling name lists ----------------------------------------------------

// mode: "dd"/"du" (directory list, 10 rows) or "fd"/"fu" (file list, 16 rows).
// entries: the list's slots (a DirList or a FileList), passed as void **.
void list_fill(FileList files, WindowHandle window);
void list_step(WindowHandle window, int *position, int limit, int *row, void **entries, int *index,
               const char *mode, int lines);
void list_page(WindowHandle window, int *position, int count, int *row, void **entries, int *index,
               const char *mode);
void list_pad(int length, WindowHandle window, int row, uint16_t attr);

// ---- drive prompt and notices --------------------------------------------------

int select_drive(char *browse_path, WindowHandle path_window, MouseHandle mouse);
// A bordered notice in alert_attr with text and " [Press any key] ", until a key or click.
void any_key_box(int width, const char *text);
int check_floppy(char letter);

// ---- panels --------------------------------------------------------------------

// What the file panel does with its entries: mark any number of them and confirm with F10,
// or pick one and confirm it in a box ("F10 to <verb> selected file").
enum class PanelMode {
    mark_files,      // Zip: the files to put into the archive
    mark_members,    // a selective Unzip: the archive's members to extract
    pick_to_view,    // View: the archive to list
    pick_to_unzip,   // Unzip: the archive to extract
    pick_to_convert, // Zip-to-EXE: the archive to convert
    pick_archive,    // the zip options' Add and Update: the existing archive to zip into
};

// The mode in which the file panel offers an operation's files.
constexpr PanelMode panel_mode_of(Operation operation)
{
    switch (operation) {
    case Operation::zip:
        return PanelMode::mark_files;
    case Operation::view:
        return PanelMode::pick_to_view;
    case Operation::unzip:
        return PanelMode::pick_to_unzip;
    case Operation::zip_to_exe:
        break;
    }
    return PanelMode::pick_to_convert;
}

int directory_panel(char *path, FileList files, DirList dirs, int dir_count, int *file_count,
                    WindowHandle dir_window, WindowHandle path_window, WindowHandle file_window,
                    Operation operation, MouseHandle mouse);
int file_panel(FileList files, int count, WindowHandle window, PanelMode mode, MouseHandle mouse);
void mark_all(WindowHandle window, int count, FileList files, int *row, int *position, int *index,
              char mark);
