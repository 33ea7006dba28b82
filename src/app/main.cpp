// kelva.exe: the DOS layer over this machine's drives, the start-up checks, the
// terminal, and the program itself. The start-up messages of the file checks and the
// normal end give exit code 0; a refusal this platform adds (a start directory without
// a DOS form that fits, no terminal) gives EXIT_REFUSED.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "contract/archivers.h"
#include "contract/launch.h"
#include "platform/dos.h"
#include "terminal/terminal_backend.h"

namespace
{

constexpr int EXIT_REFUSED = 1;

// The launch folder the `kelva` launcher handed over, taken out of the environment so
// that no archiver started later inherits it; false when there is none (no launcher).
bool take_launch_folder(std::string *folder)
{
    const char *value = std::getenv(KELVA_LAUNCH_DIR_VARIABLE);
    bool given = value != nullptr;
    *folder = given ? value : "";
    unsetenv(KELVA_LAUNCH_DIR_VARIABLE);
    return given;
}

} // namespace

int main()
{
    std::string launch_folder;
    bool launched = take_launch_folder(&launch_folder);
    dos_init(system_drive_table());
    check_tools();
    char cwd[KELVA_PATH_SIZE]; // a longer start directory in DOS form cannot be used
    if (dos_get_cwd(cwd, sizeof cwd) < 0) {
        std::printf("\n\nKelva cannot run here: the DOS form of the current directory is "
                    "longer than %d characters.\n\n",
                    KELVA_PATH_MAX);
        return EXIT_REFUSED;
    }
    // The archivers are started from this directory by the host path found now: a new
    // entry that later takes the directory's 8.3 alias cannot stand in for it.
    dos_pin_current_dir();
    if (!terminal_start()) {
        std::fputs("\n\nKelva needs a terminal to run in.\n\n", stdout);
        return EXIT_REFUSED;
    }
    // The folder the user typed `kelva` in becomes the current drive; one that cannot be
    // used is told before the menu.
    std::string launch_problem;
    if (launched && launch_folder.empty())
        launch_problem = "it is gone or its path is too long";
    else if (launched && dos_enter_launch_folder(launch_folder.c_str()) < 0)
        launch_problem = dos_last_error();
    run_kelva(launch_problem.empty() ? nullptr : launch_problem.c_str());
    terminal_stop();
    return 0;
}
