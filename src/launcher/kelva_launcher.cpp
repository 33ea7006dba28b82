// kelva: the command an installation puts on the search path. kelva.exe starts only in
// the directory that holds it and its three archivers (it finds them there), so this
// program changes into that directory, found relative to its own file, and runs
// kelva.exe there: no shell, no search path. The folder it was started in goes along in
// the environment (contract/launch.h), so kelva.exe opens there. kelva.exe takes no
// arguments; --help and --version are answered here, anything else is refused. kelva.exe
// replaces this process, so its exit code is the command's.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract/launch.h"

#ifndef KELVA_PROGRAM_DIR
#error "KELVA_PROGRAM_DIR: the programs' directory, relative to the launcher's"
#endif
#ifndef KELVA_VERSION
#error "KELVA_VERSION: the version text"
#endif

namespace
{

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NOT_RUN = 127;

const char HELP[] =
    "Usage: kelva\n"
    "Starts Kelva, the full-screen front end for pkzip, pkunzip and zip2exe, on an\n"
    "80 x 25 terminal. It takes no arguments: pick the operation on its menu bar, then\n"
    "the drive and directory to work in; the folder it is started in is the current\n"
    "drive. See kelva(1).\n";

// A path as text for an error message: bytes that a terminal would take as control
// characters are shown as '?'.
std::string printable(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

// The directory of this program's own file, symbolic links resolved; empty when unknown.
std::string own_directory()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    self[n] = '\0';
    std::string path(self);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        errno = ENOENT;
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("kelva %s\n", KELVA_VERSION);
            return 0;
        }
        std::fprintf(stderr, "kelva: takes no arguments (kelva --help)\n");
        return EXIT_USAGE;
    }

    // The folder the user is in, for kelva.exe; whatever the environment held under that
    // name before is not passed on. A folder that cannot be named (deleted, or a path
    // longer than PATH_MAX) goes as an empty value, so kelva.exe can say it was not used.
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) && here[0] == '/')
        setenv(KELVA_LAUNCH_DIR_VARIABLE, here, 1);
    else
        setenv(KELVA_LAUNCH_DIR_VARIABLE, "", 1);

    std::string dir = own_directory();
    if (dir.empty()) {
        std::fprintf(stderr, "kelva: cannot find where kelva is installed: %s\n",
                     std::strerror(errno));
        return EXIT_NOT_RUN;
    }
    std::string programs = dir + "/" + KELVA_PROGRAM_DIR;
    if (chdir(programs.c_str()) != 0) {
        std::fprintf(stderr, "kelva: cannot change to %s: %s\n", printable(programs).c_str(),
                     std::strerror(errno));
        return EXIT_NOT_RUN;
    }
    char program[] = "kelva.exe";
    char *const args[] = {program, nullptr};
    execv("./kelva.exe", args);
    std::fprintf(stderr, "kelva: cannot run %s/kelva.exe: %s\n", printable(programs).c_str(),
                 std::strerror(errno));
    return EXIT_NOT_RUN;
}
