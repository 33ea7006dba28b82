// The browser's screens: the scrolling name lists, the drive prompt with its notices,
// the directory panel and the file list panel with marking and picking.
#pragma once

#include <cstdint>

#include "browser/lists.h"
#include "browser/notice.h"
#include "browser/operation.h"
#include "screen/input.h"
#include "screen/screen.h"

// ---- scrolling name lists ----------------------------------------------------

// The two kinds of list window: a directory list shows 10 rows of DirNames, a file list 16
// rows of FileEntries (file names or archive members).
enum class ListKind { directories, files };

// Which way the bar moves: down to later entries, up to earlier ones.
enum class Direction { down, up };

// A list window's view: the list and where its bar stands. The entry at window row 0 is
// entry index - row.
struct ListView {
    ListKind kind;
    DirName *const *dirs;    // the slots of a directory list (kind directories), else null
    FileEntry *const *files; // the slots of a file list (kind files), else null
    int count;               // entries in the list
    int index;               // the entry under the bar, 0-based
    int row;                 // the window row of the bar, 0-based
};

// A view of a list with the bar on its first entry at the top row.
ListView directory_list_view(DirName *const *dirs, int count);
ListView file_list_view(FileEntry *const *files, int count);

// Writes the first 16 entries of a file list from window row 0, column 2, in the window's
// attribute (the bar is not drawn).
void list_fill(FileEntry *const *files, WindowHandle window);
// Moves the bar by lines entries. The old bar row is redrawn in panel_attr, the new one
// in the bar's attribute (swap_attr(panel_attr)); past the window's last or first row the
// window scrolls by one row. A move that would leave the list (past its last entry, before
// its first) does nothing at all.
void list_step(WindowHandle window, ListView *view, Direction direction, int lines);
// PgDn: the bar to the window's last row, or to the last entry when it is on this page; on
// the last row already, the next page with the bar on its last entry. PgUp: the bar to the
// top row; on the top row already, the page that begins a window's height of entries
// earlier (not before the first), the bar on top. The caller refuses PgDn on the last entry
// and PgUp on the first.
void list_page(WindowHandle window, ListView *view, Direction direction);
// Up, Down, PgUp and PgDn on a list: a line or a page (PgUp not on the first entry, PgDn
// not on the last). True when key is one of them (whether or not the bar could move),
// false for any other key, which changes nothing.
bool list_scroll_key(WindowHandle window, ListView *view, uint16_t key);
// A click on a window row: the bar moves there (the window does not scroll). False, and
// nothing moves, when the row lies below the last entry or the list is empty.
bool list_move_to_row(WindowHandle window, ListView *view, int row);
// Blanks in attr on a window row from column length + 2 to column 13 (a directory bar's
// width).
void list_pad(int length, WindowHandle window, int row, uint16_t attr);

// ---- drive prompt and notices --------------------------------------------------

// The drive prompt: writes its label into the path window (an open window, 2 rows inside)
// and opens the prompt box at screen row 9, column 6. The current drive's letter stands in
// byte 0 of browse_path (" :\*" on entry) and on the path window's row 1; a typed letter
// of a drive that exists replaces it, any other key is refused with a notice. Returns
// chosen on Enter (or a click on <ENTER>) with the chosen letter in browse_path[0], back on
// Esc (or a click on <ESC>). The prompt box is closed on return; the current drive is the
// same as on entry.
enum class DriveExit { chosen = 0, back = 1 };
DriveExit select_drive(char *browse_path, WindowHandle path_window, MouseHandle mouse);
// A bordered notice in alert_attr at screen row 4, column 3, width columns wide: text and
// " [Press any key] " on the next row, until a key or click; then closed.
void any_key_box(int width, const char *text);
// Probes floppy drive A or B (letter). ready when it is there; no_such_drive after the
// " No such drive " notice, not_ready after the " Check floppy drive " notice.
enum class FloppyCheck { ready = 0, no_such_drive = 1, not_ready = 2 };
FloppyCheck check_floppy(char letter);

// ---- panels --------------------------------------------------------------------

// What the directory panel works on: the browse path, the lists of its directory and the
// three windows the controller opened and filled for it.
struct DirectoryPanel {
    char *path;        // the browse path ("C:\WORK\*.*"), a buffer of KELVA_PATH_SIZE bytes
    FileEntry **files; // the directory's file list (a FileList)
    DirName **dirs;    // its sub-directory list (a DirList)
    int dir_count;     // names in dirs
    int file_count;    // entries in files
    WindowHandle dir_window, path_window, file_window;
    Operation operation;     // whose pattern it lists (its row in OPERATIONS: "*.*", "*.zip")
    CutNoticed *cut_noticed; // the operation's memory of the cut-list notice (notice.h)
};

// The loop of the directory panel, in the windows the caller opened: the sub-directory
// window (screen rows 10-19 inside), the path window and the file list window, with the
// key-help box (open_directory_help) beside them. Up, Down, PgUp, PgDn move the bar;
// Enter (or a click on a name) enters the directory under it, Esc goes up one level; each
// change rewrites the browse path, rescans both lists into the panel's lists and counts
// and redraws them. An operation outside the enumeration returns back at once. Returns to_files on
// Tab (or a click on the file list window) when the file list is not empty, the browse path then
// naming its directory and pattern; back on Esc at the drive's root. The windows stay open either
// way; the caller closes them.
enum class DirectoryExit { to_files = 0, back = 1 };
DirectoryExit directory_panel(DirectoryPanel *panel, MouseHandle mouse);
// The directory panel's key-help box at screen row 9, column 22 (31 x 7 inside), whose key
// names the panel reads clicks on; nullptr when it could not be opened.
WindowHandle open_directory_help();
// The loop of the file panel over the first count entries of files, drawn in window (the
// file list window: screen rows 5-20 inside) with the mode's key-help box beside it, the
// bar starting on the first entry. Marking modes: Enter (or a click on an entry) toggles
// its mark (byte MARK_BYTE), Ins marks and Del clears every entry; F10 returns confirmed
// with the marks as they stand. Picking modes: Enter marks the entry and asks for F10; F10
// returns confirmed with that one entry marked, any other answer takes the mark back. Esc
// and Tab return back; the marks made stay. The help box is closed on return; window stays
// open.
enum class FilePanelExit { confirmed = 0, back = 1 };
FilePanelExit file_panel(FileList files, int count, WindowHandle window, PanelMode mode,
                         MouseHandle mouse);
// Sets (marked) or clears the mark of every entry of a file list's view, redraws the window
// from the top and puts the bar on the first entry.
void mark_all(WindowHandle window, ListView *view, bool marked);
