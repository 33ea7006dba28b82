// The self-extractor that zip2exe.exe writes in front of an archive. Run, it opens
// its own file (the archive follows the program, with offsets that count from the
// file's start, so it is an ordinary ZIP file too) and restores every member into
// the current directory with its directories, exactly as "pkunzip -d" would: the
// same checks, the same questions before replacing a file.
//
//   NAME.exe [-o] [-t] [--password-fd=N]
#include "tools/common/args_common.h"
#include "tools/extract/extract.h"
#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/password_ask.h"
#include "tools/common/progress_terminal.h"
#include "tools/common/signals_cleanup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const char HELP[] =
    "Usage: %s [-o] [-t] [--password-fd=N]\n"
    "Restores the files of the archive inside this program into the current\n"
    "directory, with their directories. Nothing is written outside the current\n"
    "directory.\n"
    "\n"
    "  -o   overwrite existing files without asking (otherwise a terminal asks:\n"
    "       yes, no, all, rename; without one they are skipped and reported)\n"
    "  -t   test the archive's integrity, write nothing\n"
    "  --password-fd=N  the password of encrypted members: the first line read from\n"
    "       descriptor N (without it a terminal is asked when one is needed)\n"
    "  -h   this help; --version the version\n"
    "\n"
    "Exit codes as pkunzip.exe: 0 done, 1 some files skipped, 2 bad switch, 4 archive\n"
    "damaged, 5 a file could not be written, 6 CRC error or a member refused.\n"
    "The program is also a ZIP archive: any ZIP reader lists and extracts it.\n";

// The program's own file: /proc/self/exe, or, where no /proc is mounted (an empty
// chroot), the path it was started by when that names a file (a name without '/' is
// looked up along PATH, as the shell found it).
std::string own_file(const char *self)
{
    if (access("/proc/self/exe", R_OK) == 0 || self == nullptr)
        return "/proc/self/exe";
    if (strchr(self, '/') != nullptr)
        return self;
    const char *path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + self;
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return "/proc/self/exe";
}

} // namespace

static int sfx_run(int argc, char **argv)
{
    const char *self = argc > 0 ? argv[0] : "sfx";
    const char *slash = strrchr(self, '/');
    // The program is named by whoever saved it: its name is shown through the filter.
    std::string program = shown_name(slash != nullptr ? slash + 1 : self);
    messages_set_program(program.c_str());
    bool overwrite = false, test = false;
    int password_fd = -1;
    for (int i = 1; i < argc; i++) {
        if (args_is_help(argv[i])) {
            printf(HELP, program.c_str());
            return TOOL_EXIT_OK;
        }
        if (args_is_version(argv[i])) {
            args_print_version(program.c_str());
            return TOOL_EXIT_OK;
        }
        int named = password_fd_switch(argv[i], &password_fd);
        if (named < 0) {
            report_error("%s: N must be a descriptor number", argv[i]);
            return TOOL_EXIT_USAGE;
        }
        if (named > 0)
            continue;
        if (strcmp(argv[i], "-o") == 0 || strcmp(argv[i], "-O") == 0)
            overwrite = true;
        else if (strcmp(argv[i], "-t") == 0 || strcmp(argv[i], "-T") == 0)
            test = true;
        else {
            report_error("unknown argument %s (%s -h for help)", argv[i], program.c_str());
            return TOOL_EXIT_USAGE;
        }
    }

    ZipArchive archive;
    std::string error;
    if (!zipread_open(own_file(argc > 0 ? argv[0] : nullptr).c_str(), &archive, &error)) {
        report_error("cannot read the archive inside this program: %s", error.c_str());
        return TOOL_EXIT_BAD_ARCHIVE;
    }
    if (!archive.warning.empty())
        report_error("warning: %s", archive.warning.c_str());
    if (!zipread_password_setup(password_fd)) {
        zipread_close(&archive);
        return TOOL_EXIT_USAGE;
    }
    ExtractRun run{};
    run.keep_dirs = true;
    run.overwrite = overwrite              ? OverwriteMode::all
                    : isatty(STDIN_FILENO) ? OverwriteMode::ask
                                           : OverwriteMode::skip;
    if (!extract_begin(&run)) {
        zipread_close(&archive);
        return TOOL_EXIT_WRITE;
    }
    std::vector<bool> all(archive.members.size(), true);
    extract_archive(&archive, all, test, &run);
    zipread_close(&archive);
    progress_end_percent();
    if (test)
        printf(run.problems == 0 ? "No errors (%llu files tested)\n"
                                 : "Errors found (%llu files good)\n",
               (unsigned long long)run.files);
    else
        progress_line("%llu files restored", (unsigned long long)run.files);
    return run.exit_code;
}

int main(int argc, char **argv)
{
    return cleanup_guard_main(sfx_run, argc, argv);
}
