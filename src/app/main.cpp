// kelva.exe: the DOS layer over this machine's drives, the start-up checks, the
// terminal, and the program itself. Every way out ends with exit code 0.
#include <cstdio>

#include "app/app.h"
#include "contract/archivers.h"
#include "platform/dos.h"
#include "terminal/terminal_backend.h"

int main()
{
    dos_init(system_drive_table());
    check_tools();
    char cwd[DOS_PATH_SIZE]; // a longer start directory in DOS form cannot be used
    if (dos_get_cwd(cwd, sizeof cwd) < 0) {
        std::printf("\n\nKelva cannot run here: the DOS form of the current directory is "
                    "longer than %d characters.\n\n",
                    DOS_PATH_MAX);
        return 0;
    }
    // The archivers are started from this directory by the host path found now: a new
    // entry that later takes the directory's 8.3 alias cannot stand in for it.
    dos_pin_current_dir();
    if (!terminal_start()) {
        std::fputs("\n\nKelva needs a terminal to run in.\n\n", stdout);
        return 0;
    }
    run_kelva();
    terminal_stop();
    return 0;
}
