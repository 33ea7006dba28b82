// The application shell: start-up checks, the full-screen frame, the main menu
// with its description boxes, and the quit confirmation.
#pragma once

#include <cstddef>

#include "browser/operation.h"
#include "screen/input.h"
#include "screen/screen.h"

// The frame's fixed texts.
extern const char TITLE_TEXT[];   // "    Kelva    ", row 0, columns 34-46
extern const char VERSION_LINE[]; // 37 characters, row 23, columns 21-57
constexpr int VERSION_ROW = 23;
constexpr int VERSION_COL = 21;

// The start-up check of the four files in the current directory. Returns false
// and fills message with the console text when one is missing (only the first
// missing one is reported); true when all are there.
bool start_up_check(char *message, size_t size);
// As start-up runs it: prints the message to standard output and ends the
// process with exit code 0 when a file is missing.
void check_tools();
// Prints the missing-archiver message naming name and ends with exit code 0.
[[noreturn]] void tool_missing(const char *name);

// Fills the whole-screen window with the backdrop character.
void paint_backdrop(WindowHandle window);
// From reading the video mode to closing the frame after the confirmed quit:
// everything start-up does once the checks have passed, with the main menu running the
// browser (browse). launch_problem, when not null, says why the folder Kelva was started
// in could not be used; the launch folder notice tells it before the menu opens.
void run_kelva(const char *launch_problem = nullptr);
// The launch folder notice, over the frame: "The folder Kelva was started in" / "cannot
// be used: " and the reason / "Drive X: is current instead." (the current drive) /
// "Press any key..." in alert_attr at row 5, column 7; waits for a key or click.
void notice_launch_folder(const char *reason);

// What the main menu runs for a chosen operation, over its screen (which must be as it was
// on return): the browser (browse, controller/browse.h) in the program, a stand-in in tests.
using BrowseOperation = void (*)(Operation operation, MouseHandle mouse);

// The menu-bar loop; runs browse_operation for Zip, View, Unzip and Zip-to-EXE and returns
// only when quitting has been confirmed.
void main_menu(BrowseOperation browse_operation);
// The quit box: true when the answer is Y.
bool confirm_quit(MouseHandle mouse);
