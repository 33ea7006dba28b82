// The tool launcher: builds an archiver's command for an operation, asks the unzip
// options what to extract for Unzip, and runs the archiver in the foreground on a cleared
// screen, then puts the program's screen back as it was.
#pragma once

#include <cstddef>

#include "browser/operation.h"
#include "contract/archivers.h"
#include "screen/input.h"

// The start directory, '\', a program's name and a NUL: 80 bytes.
constexpr int TOOL_PATH_SIZE = DOS_PATH_MAX + 1 + PROGRAM_NAME_MAX + 1;

// " @" and the list file's name: the argument " @kvtemp.$$$" that hands the list file to an
// archiver.
struct ListArgument {
    char text[sizeof LIST_FILE_NAME + 2];
};
constexpr ListArgument list_argument()
{
    ListArgument argument = {};
    argument.text[0] = ' ';
    argument.text[1] = '@';
    for (size_t i = 0; i < sizeof LIST_FILE_NAME; i++)
        argument.text[2 + i] = LIST_FILE_IN_COMMANDS.text[i];
    return argument;
}
inline constexpr ListArgument LIST_ARGUMENT_TEXT = list_argument();
inline constexpr const char *LIST_ARGUMENT = LIST_ARGUMENT_TEXT.text;

// operation: the one to run (a value outside the enumeration runs nothing). start_dir: the
// directory the archivers lie in ("C:\" or "C:\TOOLS"). options: the caller's 8-byte option buffer,
// changed in place for View, Unzip and Zip-to-EXE. name: the archive's base name.
// list_arg: LIST_ARGUMENT (" @kvtemp.$$$") for Zip, nullptr for the others.
// Before each program start (the unzip listing included) the chosen names and the current
// directory are checked against what was listed (chosen_unchanged, browser/lists.h).
// directory_changed when that check failed and nothing more was run (the caller tells the
// user); done otherwise, whatever became of the archiver.
enum class ToolRun { done, directory_changed };
ToolRun run_tool(Operation operation, const char *start_dir, char *options, const char *name,
                 const char *list_arg, MouseHandle mouse);

// The joining rule: start directory, '\', file name; a root directory ("C:\") gives
// "C:\pkzip.exe". False (and nothing usable in out) when the result would not fit.
bool join_tool_path(char *out, size_t size, const char *start_dir, const char *file_name);

// The hand-over of the screen on its own: hides the mouse pointer, saves the screen, leaves
// full-screen mode, runs the program with the arguments, writes "Press any key...", waits
// for a key or click, comes back and restores the screen. When the program cannot be
// started, a line saying so stands above "Press any key...".
void run_in_foreground(const char *program, const char *const *args, int arg_count,
                       MouseHandle mouse);
