// Notice boxes: show_notice, the shared notices, and any_key_box, the drive prompt's
// " [Press any key] " notice that the directory panel uses as well.
#include "browser/notice.h"

#include <cstdio>
#include <cstring>

#include "browser/panels.h"
#include "contract/archivers.h"
#include "screen/input.h"
#include "screen/screen.h"

// Lays out the program's notices as small tables of text lines and passes them to show_notice,
// which blocks until a key or click, so a caller resumes only once the box is gone. The one-line
// warnings go through any_key_notice, which works out a width, and any_key_box, which adds the
// prompt line. Nothing is remembered here between calls; the memory of a directory already told
// about belongs to the caller.
const char NOTICE_LIST_CUT_TEXT[] = " Only the first 399 names are shown ";
const char NOTICE_PATH_TOO_LONG_TEXT[] = " Directory path too long ";
const char NOTICE_UNREADABLE_TEXT[] = " This directory cannot be read ";
const char NOTICE_LIST_FAILED_TEXT[] = "List file not written";

uint16_t show_notice(int row, int col, int width, int height, uint16_t attr,
                     const NoticeLine *lines, int line_count)
{
    WindowHandle box =
        open_window(PAGE_BORDERED, row, col, width, height, attr, colours.box_border_attr);
    for (int i = 0; i < line_count; i++)
        wn_puts(box, lines[i].row, lines[i].col, lines[i].text);
    uint16_t answer = wait_any_input();
    wn_close(box);
    return answer;
}

void notice_no_files_selected()
{
    static const NoticeLine lines[] = {{0, 1, "No files selected"}, {1, 3, "Press any key..."}};
    show_notice(5, 7, 20, 2, colours.alert_attr, lines, 2);
}

void notice_list_file_failed()
{
    static const NoticeLine lines[] = {{0, 1, NOTICE_LIST_FAILED_TEXT}, {1, 3, "Press any key..."}};
    show_notice(5, 7, 23, 2, colours.alert_attr, lines, 2);
}

void notice_list_file_taken()
{
    // The suffix takes 16 characters, so the 20 extra bytes hold it.
    char taken[sizeof LIST_FILE_NAME + 20];
    snprintf(taken, sizeof taken, "%s is already here", LIST_FILE_NAME);
    // Not static like the other tables: its first line points into the local buffer, which
    // outlives the box because show_notice returns only after closing it.
    const NoticeLine lines[] = {
        {0, 1, taken}, {1, 1, "Kelva leaves it and runs nothing"}, {2, 3, "Press any key..."}};
    show_notice(5, 7, 34, 3, colours.alert_attr, lines, 3);
}

void notice_directory_changed()
{
    static const NoticeLine lines[] = {{0, 1, "The directory has changed"},
                                       {1, 1, "Its lists are read again"},
                                       {2, 3, "Press any key..."}};
    show_notice(5, 7, 27, 3, colours.alert_attr, lines, 3);
}

// The box is as wide as the longer of its two lines.
static void any_key_notice(const char *text)
{
    int width = (int)strlen(text);
    // " [Press any key] " is 17 characters; a 25-character text gives width 25, a 10-character one
    // 17.
    if (width < 17)
        width = 17;
    any_key_box(width, text);
}

void notice_list_cut()
{
    any_key_notice(NOTICE_LIST_CUT_TEXT);
}

void notice_list_cut_once(CutNoticed *noticed, const char *path, bool cut)
{
    const char *slash = strrchr(path, '\\');
    // Counts the last backslash: "C:\WORK\*.*" gives 8, for "C:\WORK\".
    size_t length = slash ? (size_t)(slash - path) + 1 : strlen(path);
    // A directory part of 128 characters or more does not fit with its NUL, so it is never
    // remembered and its notice repeats on every cut.
    if (!cut || length >= sizeof noticed->dir) {
        noticed->dir[0] = '\0';
        if (cut)
            notice_list_cut();
        return;
    }
    // Comparing lengths first keeps "C:\WORK\" from matching "C:\WORK\SUB\", which shares its
    // first 8 characters.
    if (strlen(noticed->dir) == length && strncmp(noticed->dir, path, length) == 0)
        return;
    memcpy(noticed->dir, path, length);
    noticed->dir[length] = '\0';
    notice_list_cut();
}

void notice_unreadable_directory()
{
    any_key_notice(NOTICE_UNREADABLE_TEXT);
}

void notice_path_too_long()
{
    any_key_notice(NOTICE_PATH_TOO_LONG_TEXT);
}

void any_key_box(int width, const char *text)
{
    const NoticeLine lines[] = {{0, 0, text}, {1, 0, " [Press any key] "}};
    show_notice(4, 3, width, 2, colours.alert_attr, lines, 2);
}
