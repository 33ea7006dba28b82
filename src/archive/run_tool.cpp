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
constexpr const char EXCLUDE_TEMP_FILES[] = "-x*.$$$";
// The end of the switches: what follows is a name even when it begins with '-' (an
// archive called -t.zip, a name typed as -temp).
constexpr const char END_OF_SWITCHES[] = "--";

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

void run_in_foreground(const char *program, const char *const *args, int arg_count,
                       MouseHandle mouse)
{
    if (mouse)
        mo_hide(mouse);
    // When the screen cannot be saved the program still runs; nothing is restored then.
    WindowHandle saved = save_region(PAGE_BORDERED, 0, 0, 78, 23);
    clear_screen(CONSOLE_ATTR);
    set_cursor_pos(0, 0, 0);
    screen_suspend(); // the plain terminal, cleared, the cursor at its top-left corner

    // A failure is never silent: one line above "Press any key...".
    if (!program) {
        printf("Kelva could not start the archiver: its path is too long\n");
    } else if (dos_exec(program, args, arg_count) == -1) {
        const char *why = dos_last_error();
        if (why && *why)
            printf("Kelva could not start the archiver: %s\n", why);
        else
            printf("Kelva could not start the archiver %s\n", program);
    }
    printf("\nPress any key...");
    fflush(stdout);
    wait_any_input();

    screen_resume();
    clear_screen(video_mode);
    if (saved)
        wn_restore(saved);
    if (mouse)
        mo_show(mouse);
}

ToolRun run_tool(Operation operation, const char *start_dir, char *options, const char *name,
                 const char *list_arg, MouseHandle mouse)
{
    const char *archiver = nullptr;
    const char *fourth = nullptr;
    switch (operation) {
    case Operation::zip:
        archiver = PKZIP_PROGRAM;
        // Include sub-directories ("-rp"): every file of the tree, less our own temporary
        // files, instead of the list. The caller's list argument is left as it is.
        fourth = options[1] == 'r' ? EXCLUDE_TEMP_FILES : list_arg;
        break;
    case Operation::view:
        archiver = PKZIP_PROGRAM;
        options[1] = 'v';
        break;
    case Operation::unzip:
        archiver = PKUNZIP_PROGRAM;
        options[1] = 'e';
        break;
    case Operation::zip_to_exe:
        archiver = ZIP2EXE_PROGRAM;
        options[0] = ' ';
        options[1] = ' ';
        break;
    default:
        return ToolRun::done;
    }
    if (!chosen_unchanged())
        return ToolRun::directory_changed;

    char tool_path[TOOL_PATH_SIZE];
    bool path_ok = join_tool_path(tool_path, sizeof tool_path, start_dir, archiver);

    if (operation == Operation::unzip && path_ok) {
        switch (unzip_options(tool_path, name, mouse)) {
        case UnzipChoice::listed:
            fourth = LIST_ARGUMENT;
            break;
        case UnzipChoice::restore:
            options[1] = 'd';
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
    // The switches (with the exclusion of the -rp form, a switch too), "--", then the
    // archive's name and the list file.
    const char *args[4];
    int count = 0;
    args[count++] = options;
    if (fourth == EXCLUDE_TEMP_FILES)
        args[count++] = fourth;
    args[count++] = END_OF_SWITCHES;
    args[count++] = name;
    if (fourth && fourth != EXCLUDE_TEMP_FILES)
        args[count++] = fourth;
    run_in_foreground(path_ok ? tool_path : nullptr, args, count, mouse);
    return ToolRun::done;
}
