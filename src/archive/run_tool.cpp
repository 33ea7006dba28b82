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

ToolRun run_tool(OperationRequest *request, const char *start_dir, MouseHandle mouse)
{
    const OperationRow *row = operation_row(request->operation);
    if (!row)
        return ToolRun::done;
    ToolCommand command;
    command.archive = request->archive;
    bool asks_what_to_unzip = false;
    switch (request->operation) {
    case Operation::zip:
        command.switches = zip_switches(request->zip);
        // Include sub-directories ("-rp"): every file of the tree, less our own temporary
        // files, instead of the list.
        command.exclude_temp_files = request->zip.run == ZipRun::include;
        command.list_file = !command.exclude_temp_files;
        break;
    case Operation::unzip:
        command.switches = row->run_switch;
        asks_what_to_unzip = true;
        break;
    case Operation::view:
    case Operation::zip_to_exe:
        command.switches = row->run_switch;
        break;
    }
    if (!chosen_unchanged(request->chosen))
        return ToolRun::directory_changed;

    char tool_path[TOOL_PATH_SIZE];
    if (join_tool_path(tool_path, sizeof tool_path, start_dir, row->program))
        command.program = tool_path;

    if (asks_what_to_unzip && !command.program.empty()) {
        request->unzip = unzip_options(tool_path, *request, mouse);
        switch (request->unzip) {
        case UnzipChoice::listed:
            command.list_file = true;
            break;
        case UnzipChoice::restore:
            command.switches = switch_word(PKUNZIP_RESTORE).text;
            break;
        case UnzipChoice::nothing:
            return ToolRun::done;
        case UnzipChoice::changed:
            return ToolRun::directory_changed;
        case UnzipChoice::all:
            break;
        }
    }

    if (!chosen_unchanged(request->chosen)) // the menus took a while
        return ToolRun::directory_changed;
    run_in_foreground(command, mouse);
    return ToolRun::done;
}
