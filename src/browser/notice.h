// Notice boxes: the small bordered boxes that tell the user something and wait for
// any key or click before the screen goes on. Every notice of the program is shown
// through show_notice; the named ones below are shared by several screens.
#pragma once

#include <cstdint>

// One text of a notice, at an interior row and column of the box.
struct NoticeLine {
    int row;
    int col;
    const char *text;
};

// Opens a bordered box (page 0) with its top-left border cell at screen (row, col),
// an interior of width x height in attr and a border in box_border_attr, writes the
// lines with wn_puts, waits with wait_any_input, closes the box (what it covered
// comes back). Returns what wait_any_input returned: the key, or 0 for a click.
uint16_t show_notice(int row, int col, int width, int height, uint16_t attr,
                     const NoticeLine *lines, int line_count);

// "No files selected" / "Press any key..." in alert_attr at row 5, column 7, 20 x 2:
// a Zip or a selective unzip with nothing marked.
void notice_no_files_selected();

// The list file "KVTEMP.$$$" could not be created or written (write_list_file
// returned LIST_FILE_FAILED): "List file not written" / "Press any key..." in
// alert_attr at row 5, column 7, 23 x 2. The caller runs nothing afterwards.
void notice_list_file_failed();

// A file named KVTEMP.$$$ was already in the directory (the user's own, or anyone's):
// "KVTEMP.$$$ is already here" / "Kelva leaves it and runs nothing" / "Press any key..."
// in alert_attr at row 5, column 7. The caller runs nothing afterwards.
void notice_list_file_taken();

// A chosen name or the browsed directory no longer leads to what was listed (a new
// entry took an 8.3 alias over, a directory was replaced): "The directory has changed" /
// "Its lists are read again" / "Press any key..." in alert_attr at row 5, column 7.
void notice_directory_changed();

// A scan stopped at 399 names: any_key_box with " Only the first 399 names are shown ".
void notice_list_cut();
// The same for the lists of the browsed directory, once per directory in one operation:
// noticed is the operation's memory of the directory last told about (empty at its
// start), path the browse path (its pattern is ignored). With cut true the notice is
// shown unless it was already shown for this directory; with cut false the directory
// noticed is forgotten, so a later visit tells again.
struct CutNoticed {
    char dir[128] = ""; // the directory part of the browse path last told about
};
void notice_list_cut_once(CutNoticed *noticed, const char *path, bool cut);

// A directory that exists but cannot be read (its lists are empty for that reason):
// any_key_box with " This directory cannot be read ".
void notice_unreadable_directory();

// A sub-directory whose browse path would pass 66 characters: any_key_box with
// " Directory path too long "; the panel stays where it is.
void notice_path_too_long();

// The texts, for tests and for callers that lay out their own box.
extern const char NOTICE_LIST_CUT_TEXT[];
extern const char NOTICE_PATH_TOO_LONG_TEXT[];
extern const char NOTICE_UNREADABLE_TEXT[];
extern const char NOTICE_LIST_FAILED_TEXT[];
