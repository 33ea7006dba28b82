// The browser's screens: the scrolling name lists, the drive prompt with its notices,
// the directory panel and the file list panel with marking and picking.
#pragma once

#include <cstdint>

#include "browser/lists.h"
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

int directory_panel(char *path, FileList files, DirList dirs, int dir_count, int *file_count,
                    WindowHandle dir_window, WindowHandle path_window, WindowHandle file_window,
                    char operation, MouseHandle mouse);
int file_panel(FileList files, int count, WindowHandle window, char mode, MouseHandle mouse);
void mark_all(WindowHandle window, int count, FileList files, int *row, int *position, int *index,
              char mark);
