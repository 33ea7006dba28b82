// Start-up and the end of the program: the four file checks with their console
// messages, the video mode and colour scheme, the frame (backdrop, title, version
// line), the notice of a launch folder that cannot be used, the main menu, and closing
// the frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "browser/notice.h"
#include "contract/archivers.h"
#include "controller/browse.h"
#include "platform/dos.h"

// The code has two separate halves. The console half, check_tools and tool_missing, writes plain
// text to standard output and ends the process, with start_up_check only filling a buffer so that
// the check can be run without exiting. The screen half begins in run_kelva, which settles the
// video mode and colours first, then keeps one backdrop window open beneath the notice and the
// menu until main_menu returns.
const char TITLE_TEXT[] = "    Kelva    ";
const char VERSION_LINE[] = " Kelva 1.0.0 - zip archive front end ";
// sizeof counts the terminating NUL, hence the - 1; starting at column 21, 37 characters end at 21
// + 37 - 1 = 57.
static_assert(sizeof VERSION_LINE - 1 == 37, "the version line fills columns 21 to 57");

namespace
{

constexpr uint8_t BACKDROP_CHAR = 178; // the dark-shade block

struct ToolCheck {
    const char *file;
    const char *name; // for tool_missing; none for the program itself
};

// The order decides which message appears, as the first missing file ends the check: in a wrong
// directory, where all four are missing, the user is told to change directory and not that PKZIP
// is absent.
const ToolCheck CHECKS[] = {
    {KELVA_PROGRAM, nullptr},
    {PKZIP_PROGRAM, "PKZIP"},
    {PKUNZIP_PROGRAM, "PKUNZIP"},
    {ZIP2EXE_PROGRAM, "ZIP2EXE"},
};

} // namespace

bool start_up_check(char *message, size_t size)
{
    for (const ToolCheck &check : CHECKS) {
        if (dos_file_exists(check.file))
            continue;
        if (check.name == nullptr)
            std::snprintf(message, size,
                          "\n\nKelva must be in current directory.\n\n"
                          "Change to Kelva directory and try again...\n\n"
                          "The kelva command starts it from any folder.\n\n");
        else
            std::snprintf(message, size, "\n\nKelva and %s must be in same directory.\n\n",
                          check.name);
        return false;
    }
    return true;
}

void tool_missing(const char *name)
{
    std::printf("\n\nKelva and %s must be in same directory.\n\n", name);
    std::fflush(stdout);
    std::exit(0);
}

void check_tools()
{
    char message[256];
    if (start_up_check(message, sizeof message))
        return;
    std::fputs(message, stdout);
    std::fflush(stdout);
    std::exit(0);
}

void paint_backdrop(WindowHandle window)
{
    // One row is built once, with a NUL after its last cell, and written to every screen row.
    char row[SCREEN_COLS + 1];
    std::memset(row, BACKDROP_CHAR, SCREEN_COLS);
    row[SCREEN_COLS] = '\0';
    for (int r = 0; r < SCREEN_ROWS; r++)
        wn_putsa(window, r, 0, row, colours.backdrop_attr);
}

void notice_launch_folder(const char *reason)
{
    // The notice lines point into these buffers, so they must outlive show_notice; snprintf cuts a
    // long reason to fit.
    char because[80], drive[40];
    std::snprintf(because, sizeof because, "cannot be used: %s.", reason);
    // Drive numbers count from 0 for A, so 2 gives "Drive C:".
    std::snprintf(drive, sizeof drive, "Drive %c: is current instead.", 'A' + dos_get_drive());
    const NoticeLine lines[] = {{0, 1, "The folder Kelva was started in"},
                                {1, 1, because},
                                {2, 1, drive},
                                {3, 3, "Press any key..."}};
    int width = 0; // the longest line and a blank, within the screen
    for (const NoticeLine &line : lines)
        width = std::max(width, line.col + int(std::strlen(line.text)) + 1);
    // A full because buffer holds 79 characters and would ask for 1 + 79 + 1 = 81 columns, so the
    // width is capped to what is left beside column 7.
    width = std::min(width, SCREEN_COLS - 7 - 2);
    show_notice(5, 7, width, 4, colours.alert_attr, lines, 4);
}

void run_kelva(const char *launch_problem)
{
    set_video_mode(read_video_mode());
    // This must come before the calls below, which read their attributes from colours as they
    // draw.
    if (video_mode == 7 || video_mode == 2)
        use_mono_colours();
    clear_screen(video_mode);
    WindowHandle backdrop =
        open_window(PAGE_BORDERLESS, 0, 0, SCREEN_COLS, SCREEN_ROWS, colours.backdrop_attr, 0);
    paint_backdrop(backdrop);
    wn_titlea(backdrop, TITLE_TEXT, colours.title_attr);
    wn_putsa(backdrop, VERSION_ROW, VERSION_COL, VERSION_LINE, colours.backdrop_attr);
    if (launch_problem != nullptr)
        notice_launch_folder(launch_problem);
    main_menu(browse);
    wn_close(backdrop);
    screen_present();
}
