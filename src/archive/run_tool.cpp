// The tool launcher (see run_tool.h): the command of each operation and option, the
// joining rule of the archiver's path, and the hand-over of the screen while it runs.
#include "archive/run_tool.h"

#include <cstdio>
#include <cstring>

#include "archive/unzip_options.h"
#include "browser/lists.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace
{

// The console's own text attribute (grey on black), in which the screen is cleared for
// the archiver.
constexpr uint16_t CONSOLE_ATTR = 0x07;

} // namespace

bool join_tool_path(char *out, size_t size, const char *start_dir, const char *file_name)
{
    int n = snprintf(out, size, "%s\\%s", start_dir, file_name);
    if (n < 0 || (size_t)n >= size) {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    // "C:\" + "\" + name: a root directory; cut after "C:\" and append the bare name.
    if (n > 3 && out[3] == '\\')
        memmove(out + 3, out + 4, strlen(out + 4) + 1);
    return true;
}

ToolArguments tool_arguments(const ToolCommand &command)
{
    ToolArguments out = {};
    out.args[out.count++] = command.switches.c_str();
    if (command.exclude_temp_files)
        out.args[out.count++] = EXCLUDE_TEMP_FILES;
    out.args[out.count++] = END_OF_SWITCHES;
    out.args[out.count++] = command.archive.c_str();
    if (command.list_file)
        out.args[out.count++] = LIST_ARGUMENT;
    return out;
}

void run_in_foreground(const ToolCommand &command, MouseHandle mouse)
{
    if (mouse)
        mo_hide(mouse);
    // When the screen cannot be saved the program still runs; nothing is restored then.
    WindowHandle saved = save_region(PAGE_BORDERED, 0, 0, 78, 23);
    clear_screen(CONSOLE_ATTR);
    set_cursor_pos(0, 0, 0);
    screen_suspend(); // the plain terminal, cleared, the cursor at its top-left corner

    // A failure is never silent: one line above "Press any key...".
    ToolArguments arguments = tool_arguments(command);
    const char *program = command.program.c_str();
    if (command.program.empty()) {
        printf("Kelva could not start the archiver: its path is too long\n");
    } else if (dos_exec(program, arguments.args, arguments.count) == -1) {
        const char *why = dos_last_error();
        if (why && *why)
            printf("Kelva could not start the archiver: %s\n", why);
        else
            printf("Kelva could not start the archiver %s\n", program);
    }
    screen_plain_prompt("\nPress any key...");
    wait_any_input();

    screen_resume();
    clear_screen(video_mode);
    if (saved)
        wn_restore(saved);
    if (mouse)
        mo_show(mouse);
}

namespace
{

// The switches of an operation other than Zip: the option buffer with its run letter
// ("-a") replaced by the operation's own ("-v"), or, for Zip-to-EXE, its first two
// characters by blanks.
std::string switches_with(const char *options, const char *lead)
{
    size_t length = strnlen(options, 8);
    return std::string(lead) + (length > 2 ? std::string(options + 2, length - 2) : "");
}

// The caller's option buffer takes the switches the archiver is given.
void keep_switches(char *options, const std::string &switches)
{
    snprintf(options, 8, "%s", switches.c_str());
}

} // namespace

ToolRun run_tool(Operation operation, const char *start_dir, char *options, const char *name,
                 const char *list_arg, MouseHandle mouse)
{
    ToolCommand command;
    const char *archiver = nullptr;
    switch (operation) {
    case Operation::zip:
        archiver = PKZIP_PROGRAM;
        command.switches = options;
        // Include sub-directories ("-rp"): every file of the tree, less our own temporary
        // files, instead of the list.
        command.exclude_temp_files = options[1] == PKZIP_RECURSE;
        command.list_file = !command.exclude_temp_files && list_arg;
        break;
    case Operation::view:
        archiver = PKZIP_PROGRAM;
        command.switches = switches_with(options, switch_word(PKZIP_VIEW).text);
        break;
    case Operation::unzip:
        archiver = PKUNZIP_PROGRAM;
        command.switches = switches_with(options, switch_word(PKUNZIP_EXTRACT).text);
        break;
    case Operation::zip_to_exe:
        archiver = ZIP2EXE_PROGRAM;
        command.switches = switches_with(options, "  ");
        break;
    default:
        return ToolRun::done;
    }
    command.archive = name;
    if (operation != Operation::zip)
        keep_switches(options, command.switches);
    if (!chosen_unchanged())
        return ToolRun::directory_changed;

    char tool_path[TOOL_PATH_SIZE];
    if (join_tool_path(tool_path, sizeof tool_path, start_dir, archiver))
        command.program = tool_path;

    if (operation == Operation::unzip && !command.program.empty()) {
        switch (unzip_options(tool_path, name, mouse)) {
        case UnzipChoice::listed:
            command.list_file = true;
            break;
        case UnzipChoice::restore:
            command.switches = switches_with(options, switch_word(PKUNZIP_RESTORE).text);
            keep_switches(options, command.switches);
            break;
        case UnzipChoice::nothing:
            return ToolRun::done;
        case UnzipChoice::changed:
            return ToolRun::directory_changed;
        case UnzipChoice::all:
            break;
        }
    }

    if (!chosen_unchanged()) // the menus took a while
        return ToolRun::directory_changed;
    run_in_foreground(command, mouse);
    return ToolRun::done;
}
