// zip2exe.exe [--] NAME: makes the self-extracting program NAME.exe from NAME.ZIP
// (found without regard to case, or through its 8.3 alias). Kelva sends "  NAME",
// which arrives as the one argument NAME; a NAME that begins with '-' follows "--".
#include "tools/zip2exe/zip2exe.h"

#include "platform/dos.h"
#include "tools/common/args_common.h"
#include "tools/common/names_shown.h"
#include "tools/common/messages_report.h"
#include "tools/common/signals_cleanup.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

// Printed with fputs, so a percent sign in this text would need no doubling. The exit codes listed
// here have to stay in step with the returns of zip2exe_run.
const char HELP[] =
    "Usage: zip2exe [--] NAME\n"
    "Makes the self-extracting program NAME.exe from the archive NAME.ZIP (found\n"
    "without regard to case). Run in any directory, NAME.exe restores the archive's\n"
    "files there, directories included, as \"pkunzip -d\" would: it never writes\n"
    "outside that directory, and asks before replacing a file (NAME.exe -h tells\n"
    "more). NAME.exe is still a ZIP archive for any ZIP reader. An existing NAME.exe\n"
    "is replaced.\n"
    "A NAME that begins with '-' follows \"--\" (the end of switches).\n"
    "\n"
    "Exit codes: 0 done; 2 bad arguments; 3 archive not found; 4 not a ZIP archive\n"
    "or damaged; 5 NAME.exe could not be written (nothing is left behind); 6 a member\n"
    "the self-extractor cannot extract (named); 7 out of memory; 8 internal error;\n"
    "128+N ended by signal N.\n";

} // namespace

// Turns the arguments into one archive path, derives the program's path from it and maps the
// result of zip2exe_convert to an exit code. Arguments are judged from left to right, so "NAME -h"
// prints the help and makes nothing, while "A B -h" stops at B.
static int zip2exe_run(int argc, char **argv)
{
    const char *name = nullptr;
    // Cleared by the first "--"; from then on a leading '-' is part of a name, and a second "--"
    // is itself taken as NAME.
    bool switches = true;
    for (int i = 1; i < argc; i++) {
        if (switches && strcmp(argv[i], "--") == 0) {
            switches = false;
            continue;
        }
        if (switches && args_is_help(argv[i])) {
            fputs(HELP, stdout);
            return TOOL_EXIT_OK;
        }
        if (switches && args_is_version(argv[i])) {
            args_print_version("zip2exe.exe");
            return TOOL_EXIT_OK;
        }
        // The test for a second name holds after "--" too: "-- -a" names the archive "-a", but "--
        // -a b" is refused at b.
        if ((switches && argv[i][0] == '-') || name != nullptr) {
            report_error("unexpected argument %s (zip2exe -h for help)", argv[i]);
            return TOOL_EXIT_USAGE;
        }
        name = argv[i];
    }
    if (name == nullptr) {
        report_error("no archive named (zip2exe -h for help)");
        return TOOL_EXIT_USAGE;
    }
    dos_init(system_drive_table()); // 8.3 aliases of archive names
    std::string zip_path;
    if (args_find_archive(name, &zip_path) != ArgsArchive::found) {
        // A failed lookup can still leave a path in zip_path; the message then uses that path, and
        // otherwise the name as typed.
        report_name(
            name, "%s",
            args_no_archive(zip_path.empty() ? name : zip_path, "archive not found").c_str());
        return TOOL_EXIT_NOT_FOUND;
    }
    std::string exe_path = zip_path;
    // Only a final ".zip" in either case is cut: "DATA.ZIP" gives "DATA.exe", "data.1" gives
    // "data.1.exe". A path of just ".zip" is too short to be cut and gives ".zip.exe".
    if (exe_path.size() > 4 && strcasecmp(exe_path.c_str() + exe_path.size() - 4, ".zip") == 0)
        exe_path.resize(exe_path.size() - 4);
    exe_path += ".exe";
    std::string error, warning;
    Zip2ExeResult result = zip2exe_convert(zip_path.c_str(), exe_path.c_str(), sfx_stub,
                                           sfx_stub_size, &warning, &error);
    // Shown before the result is looked at, because a conversion that fails later, for instance
    // while writing, may have set a warning too. It does not change the exit code.
    if (!warning.empty())
        report_name(zip_path, "warning: %s", warning.c_str());
    // Every failure returns from here, so only MADE reaches the success line. The error texts
    // already begin with the path concerned.
    switch (result) {
    case Zip2ExeResult::MADE:
        break;
    case Zip2ExeResult::BAD_ARCHIVE:
        report_error("%s", error.c_str());
        return TOOL_EXIT_BAD_ARCHIVE;
    case Zip2ExeResult::UNSUPPORTED:
        report_error("%s", error.c_str());
        return TOOL_EXIT_DATA;
    case Zip2ExeResult::NOT_WRITTEN:
        report_error("%s", error.c_str());
        return TOOL_EXIT_WRITE;
    }
    printf("%s made from %s\n", shown_name(exe_path).c_str(), shown_name(zip_path).c_str());
    return TOOL_EXIT_OK;
}

int main(int argc, char **argv)
{
    messages_set_program("zip2exe");
    return cleanup_guard_main(zip2exe_run, argc, argv);
}
