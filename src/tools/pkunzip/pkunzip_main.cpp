// pkunzip.exe: extracts (-e, -d), tests (-t) and lists (-vb) a ZIP archive.
//
//   pkunzip [-e | -d | -t | -vb] [-o] [--] NAME [@listfile | names | wildcards]
//
// Switches may stand anywhere and be combined ("-eo"); after "--" every word is a
// name. NAME is the archive's base name (NAME.ZIP found without regard to case, or
// through its 8.3 alias) or a file name. The archive reading and the safe extraction live in
// tools/common (zipread_*, extract_*), shared with the self-extractor.
#include "tools/pkunzip/pkunzip.h"

#include "base/ascii.h"
#include "base/host_path.h"
#include "contract/archivers.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "tools/common/args_common.h"
#include "tools/extract/extract.h"
#include "tools/common/listfile_read.h"
#include "tools/common/messages_report.h"
#include "tools/common/password_ask.h"
#include "tools/common/progress_terminal.h"
#include "tools/common/signals_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

const char HELP[] =
    "Usage: pkunzip [switches] NAME [@listfile | names | wildcards]\n"
    "Extracts, tests or lists the ZIP archive NAME (NAME.ZIP, found without regard to\n"
    "case, or NAME itself).\n"
    "\n"
    "  -e      extract into the current directory, without the stored directories (default)\n"
    "  -d      extract and restore the stored directories\n"
    "  -t      test the members' integrity, and name those -d would refuse (nothing\n"
    "          is written)\n"
    "  -vb     list the members: sizes, method, date, time and DOS name (-v too)\n"
    "  -o      overwrite existing files without asking\n"
    "  --password-fd=N  the password of encrypted members: the first line read from\n"
    "          descriptor N (without it a terminal is asked when one is needed)\n"
    "  --      end of switches: the names after it may begin with '-'\n"
    "  -h      this help; --version the version\n"
    "\n"
    "Members are chosen by names or DOS wildcards, given here or one per line in a\n"
    "list file (@listfile), compared with their DOS names and their real names.\n"
    "Without -o an existing file is not replaced: on a terminal you are asked\n"
    "(yes, no, all, rename); otherwise it is skipped and reported.\n"
    "Nothing is ever written outside the current directory.\n"
    "\n"
    "Exit codes: 0 done; 1 some members skipped or names not found; 2 bad switch;\n"
    "3 archive or list file not found, or no member matched; 4 archive unreadable,\n"
    "truncated or corrupt; 5 a file could not be written; 6 CRC error, unsupported\n"
    "method, encrypted member, or a member refused as unsafe; 7 out of memory;\n"
    "8 internal error; 128+N ended by signal N (the file being written is removed).\n";

enum Action { ACTION_EXTRACT, ACTION_TEST, ACTION_LIST };

struct Options {
    Action action = ACTION_EXTRACT;
    bool keep_dirs = false;
    bool overwrite = false;
    int password_fd = -1;
    const char *archive = nullptr;
    std::vector<std::string> patterns;
    std::vector<std::string> list_files;
};

// 0 to go on, or an exit code (help and version end with 0 through *done).
int parse_arguments(int argc, char **argv, Options *o, bool *done)
{
    bool switches = true;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (switches && args_is_help(arg)) {
            fputs(HELP, stdout);
            *done = true;
            return TOOL_EXIT_OK;
        }
        if (switches && args_is_version(arg)) {
            args_print_version("pkunzip");
            *done = true;
            return TOOL_EXIT_OK;
        }
        if (switches && strcmp(arg, END_OF_SWITCHES) == 0) {
            switches = false;
            continue;
        }
        if (switches) {
            int named = password_fd_switch(arg, &o->password_fd);
            if (named < 0) {
                report_error("%s: N must be a descriptor number (pkunzip -h)", arg);
                return TOOL_EXIT_USAGE;
            }
            if (named > 0)
                continue;
        }
        if (switches && arg[0] == '-' && arg[1] != '\0') {
            if (strcasecmp(arg, PKUNZIP_LISTING) == 0 || strcasecmp(arg, "-v") == 0) {
                o->action = ACTION_LIST;
                continue;
            }
            for (const char *c = arg + 1; *c; c++) {
                switch (*c) {
                case PKUNZIP_EXTRACT:
                case ascii_upper(PKUNZIP_EXTRACT):
                    o->action = ACTION_EXTRACT;
                    o->keep_dirs = false;
                    break;
                case PKUNZIP_RESTORE:
                case ascii_upper(PKUNZIP_RESTORE):
                    o->action = ACTION_EXTRACT;
                    o->keep_dirs = true;
                    break;
                case 't':
                case 'T':
                    o->action = ACTION_TEST;
                    break;
                case 'o':
                case 'O':
                    o->overwrite = true;
                    break;
                default:
                    report_error("unknown switch %s (pkunzip -h lists them)", arg);
                    return TOOL_EXIT_USAGE;
                }
            }
            continue;
        }
        if (o->archive == nullptr)
            o->archive = arg;
        else if (arg[0] == '@' && arg[1] != '\0')
            o->list_files.push_back(arg + 1);
        else
            o->patterns.push_back(arg);
    }
    if (o->archive == nullptr) {
        report_error("no archive named (pkunzip -h for help)");
        return TOOL_EXIT_USAGE;
    }
    return TOOL_EXIT_OK;
}

// The list file as named, else through the 8.3 name table of its directory
// ("kvtemp.$$$" finds KVTEMP.$$$).
int read_list_file(const std::string &name, std::vector<std::string> *patterns)
{
    std::string path = name;
    if (!is_regular(path.c_str()) && name.find('/') == std::string::npos) {
        std::string host;
        if (host_name_of_dos(".", name.c_str(), &host))
            path = host;
    }
    std::vector<std::string> names;
    if (!listfile_read(path.c_str(), &names)) {
        report_errno(name.c_str(), errno);
        return TOOL_EXIT_NOT_FOUND;
    }
    patterns->insert(patterns->end(), names.begin(), names.end());
    return TOOL_EXIT_OK;
}

// The archive NAME stands for; an exit code when there is none.
int find_archive(const char *name, std::string *path)
{
    ArgsArchive found = args_find_archive(name, path);
    if (found == ARGS_ARCHIVE_FOUND)
        return TOOL_EXIT_OK;
    if (is_regular(name)) { // a file given by its full name: NAME.EXE, x.jar ...
        *path = name;
        return TOOL_EXIT_OK;
    }
    report_name(found == ARGS_ARCHIVE_NEW ? *path : std::string(name), "archive not found");
    return TOOL_EXIT_NOT_FOUND;
}

} // namespace

static int pkunzip_run(int argc, char **argv)
{
    Options o;
    bool done = false;
    int code = parse_arguments(argc, argv, &o, &done);
    if (done || code != TOOL_EXIT_OK)
        return code;
    dos_init(system_drive_table()); // DOS names of archives and list files
    for (const std::string &list : o.list_files) {
        code = read_list_file(list, &o.patterns);
        if (code != TOOL_EXIT_OK)
            return code;
    }
    std::string path;
    code = find_archive(o.archive, &path);
    if (code != TOOL_EXIT_OK)
        return code;

    ZipArchive archive;
    std::string error;
    if (!zipread_open(path.c_str(), &archive, &error)) {
        report_name(path, "%s", error.c_str());
        return TOOL_EXIT_BAD_ARCHIVE;
    }
    int result = TOOL_EXIT_OK;
    if (!archive.warning.empty()) {
        report_error("%s: warning: %s", extract_printable(path).c_str(), archive.warning.c_str());
        result = TOOL_EXIT_WARNING;
    }
    if (o.action == ACTION_LIST) {
        bool written = listing_print(&archive, path.c_str());
        int saved = errno;
        zipread_close(&archive);
        if (!written) {
            report_error("cannot write the listing: %s", strerror(saved));
            return TOOL_EXIT_WRITE;
        }
        return result;
    }

    // Which members: all, or those a name or wildcard chooses.
    std::vector<bool> chosen(archive.members.size(), o.patterns.empty());
    if (!o.patterns.empty()) {
        std::vector<std::string> forms = zipread_dos_forms(&archive);
        bool any = false;
        for (const std::string &pattern : o.patterns) {
            bool hit = false;
            for (size_t i = 0; i < archive.members.size(); i++)
                if (select_matches(pattern, std::string(archive.members[i].name), forms[i]))
                    chosen[i] = hit = true;
            if (!hit)
                report_name(pattern, "no such member");
            any = any || hit;
            if (!hit)
                result = exit_worse(result, TOOL_EXIT_WARNING);
        }
        if (!any) {
            zipread_close(&archive);
            return TOOL_EXIT_NOT_FOUND;
        }
    }

    if (!zipread_password_setup(o.password_fd)) {
        zipread_close(&archive);
        return TOOL_EXIT_USAGE;
    }
    ExtractRun run{};
    run.keep_dirs = o.keep_dirs;
    run.overwrite = o.overwrite            ? OVERWRITE_ALL
                    : isatty(STDIN_FILENO) ? OVERWRITE_ASK
                                           : OVERWRITE_SKIP;
    if (!extract_begin(&run)) {
        zipread_close(&archive);
        return TOOL_EXIT_WRITE;
    }
    extract_archive(&archive, chosen, o.action == ACTION_TEST, &run);
    zipread_close(&archive);
    progress_end_percent();
    if (o.action == ACTION_TEST) {
        if (run.problems == 0)
            printf("No errors in %s (%llu files tested)\n", extract_printable(path).c_str(),
                   (unsigned long long)run.files);
        else
            printf("%llu of the members in %s have errors\n", (unsigned long long)run.problems,
                   extract_printable(path).c_str());
    }
    return exit_worse(result, run.exit_code);
}

int main(int argc, char **argv)
{
    messages_set_program("pkunzip");
    return cleanup_guard_main(pkunzip_run, argc, argv);
}
