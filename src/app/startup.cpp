// Start-up and the end of the program: the four file checks with their console
// messages, the video mode and colour scheme, the frame (backdrop, title, version
// line), the main menu, and closing the frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "contract/archivers.h"
#include "controller/browse.h"
#include "platform/dos.h"

const char TITLE_TEXT[] = "    Kelva    ";
const char VERSION_LINE[] = " Kelva 1.0.0 - zip archive front end ";
static_assert(sizeof VERSION_LINE - 1 == 37, "the version line fills columns 21 to 57");

namespace
{

constexpr uint8_t BACKDROP_CHAR = 178; // the dark-shade block

struct ToolCheck {
    const char *file;
    const char *name; // for tool_missing; none for the program itself
};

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
                          "Change to Kelva directory and try again...\n\n");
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
    char message[128];
    if (start_up_check(message, sizeof message))
        return;
    std::fputs(message, stdout);
    std::fflush(stdout);
    std::exit(0);
}

void paint_backdrop(WindowHandle window)
{
    char row[SCREEN_COLS + 1];
    std::memset(row, BACKDROP_CHAR, SCREEN_COLS);
    row[SCREEN_COLS] = '\0';
    for (int r = 0; r < SCREEN_ROWS; r++)
        wn_putsa(window, r, 0, row, colours.backdrop_attr);
}

void run_kelva()
{
    set_video_mode(read_video_mode());
    if (video_mode == 7 || video_mode == 2)
        use_mono_colours();
    clear_screen(video_mode);
    WindowHandle backdrop =
        open_window(PAGE_BORDERLESS, 0, 0, SCREEN_COLS, SCREEN_ROWS, colours.backdrop_attr, 0);
    paint_backdrop(backdrop);
    wn_titlea(backdrop, TITLE_TEXT, colours.title_attr);
    wn_putsa(backdrop, VERSION_ROW, VERSION_COL, VERSION_LINE, colours.backdrop_attr);
    main_menu(browse);
    wn_close(backdrop);
    screen_present();
}
