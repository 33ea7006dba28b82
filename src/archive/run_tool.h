// The tool launcher: builds an archiver's command for an operation, asks the unzip
// options what to extract for Unzip, and runs the archiver in the foreground on a cleared
// screen, then puts the program's screen back as it was.
#pragma once

#include <cstddef>
#include <string>

#include "archive/request.h"
#include "contract/archivers.h"
#include "screen/input.h"

// The start directory, '\', a program's name and a NUL: 80 bytes.
constexpr int TOOL_PATH_SIZE = KELVA_PATH_MAX + 1 + PROGRAM_NAME_MAX + 1;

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

// An archiver's start, each part in its own field. tool_arguments turns it into the
// arguments after the program's name.
struct ToolCommand {
    // The archiver's DOS path ("C:\TOOLS\pkzip.exe"); empty when it would not fit
    // TOOL_PATH_SIZE (nothing is started then).
    std::string program;
    // The switches, blank-separated ("-a -en", "-v"); two blanks for Zip-to-EXE, which
    // reach the program as nothing.
    std::string switches;
    // "-x*.$$$" after the switches: a run that takes a whole tree leaves out Kelva's own
    // temporary files.
    bool exclude_temp_files = false;
    std::string archive;    // the archive's base name, after "--"
    bool list_file = false; // " @kvtemp.$$$" last: the names to work on are in the list file
};

// The arguments a command gives after the program's name: the switches, "-x*.$$$" when
// excluding, "--" (what follows is a name even when it begins with '-'), the archive's
// name, then LIST_ARGUMENT when the list file is wanted. The pointers lead into command and
// into constants, and live as long as command does.
struct ToolArguments {
    const char *args[5];
    int count;
};
ToolArguments tool_arguments(const ToolCommand &command);

// request: the operation to run (a value outside the enumeration runs nothing; the
// archiver and the first switch are its row's in OPERATIONS), the archive's base name, for
// Zip the zip choices (the list file's names are added, " @kvtemp.$$$", unless the run
// takes the whole tree). For Unzip the unzip options are asked here, and their answer is
// left in request->unzip. start_dir: the directory the archivers lie in ("C:\" or
// "C:\TOOLS").
// Before each program start (the unzip listing included) the request's chosen entries and
// the current directory are checked against what was listed (chosen_unchanged,
// browser/lists.h). directory_changed when that check failed and nothing more was run (the
// caller tells the user); done otherwise, whatever became of the archiver.
enum class ToolRun { done, directory_changed };
ToolRun run_tool(OperationRequest *request, const char *start_dir, MouseHandle mouse);

// The joining rule: start directory, '\', file name; a root directory ("C:\") gives
// "C:\pkzip.exe". False (and nothing usable in out) when the result would not fit.
bool join_tool_path(char *out, size_t size, const char *start_dir, const char *file_name);

// The hand-over of the screen on its own: hides the mouse pointer, saves the screen, leaves
// full-screen mode, starts the command's program with its arguments, writes "Press any
// key...", waits for a key or click, comes back and restores the screen. When the program
// cannot be started (or its path did not fit), a line saying so stands above "Press any
// key...".
void run_in_foreground(const ToolCommand &command, MouseHandle mouse);
