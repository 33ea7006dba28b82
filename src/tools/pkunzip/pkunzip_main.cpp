// pkunzip.exe: extracts (-e, -d), tests (-t) and lists (-vb) a ZIP archive.
//
//   pkunzip [-e | -d | -t | -vb] [-o] [--] NAME [@listfile | names | wildcards]
//
// The command line is read by pkunzip_args.cpp. NAME is the archive's base name (NAME.ZIP
// found without regard to case, or through its 8.3 alias) or a file name. The archive
// reading (tools/reader) and the safe extraction (tools/extract) are shared with the
// self-extractor.
#include "tools/common/names_shown.h"
#include "tools/pkunzip/pkunzip.h"
#include "tools/pkunzip/pkunzip_args.h"

#include "base/host_path.h"
#include "platform/dos.h"
#include "tools/common/args_common.h"
#include "tools/extract/extract.h"
#include "tools/common/listfile_read.h"
#include "tools/common/messages_report.h"
#include "tools/common/progress_terminal.h"
#include "tools/common/signals_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

// The archive NAME stands for; an exit code when there is none.
int find_archive(const char *name, std::string *path)
{
    ArgsArchive found = args_find_archive(name, path);
    if (found == ArgsArchive::found)
        return TOOL_EXIT_OK;
    if (is_regular(name)) { // a file given by its full name: NAME.EXE, x.jar ...
        *path = name;
        return TOOL_EXIT_OK;
    }
    std::string shown = found == ArgsArchive::new_archive ? *path : std::string(name);
    report_name(shown, "%s", args_no_archive(shown, "archive not found").c_str());
    return TOOL_EXIT_NOT_FOUND;
}

} // namespace

static int pkunzip_run(int argc, char **argv)
{
    PkunzipOptions o;
    if (ArgsEnd end = pkunzip_parse_arguments(argc, argv, &o))
        return *end;
    dos_init(system_drive_table()); // DOS names of archives and list files
    for (const std::string &list : o.list_files) {
        if (!listfile_read_named(list, &o.patterns)) {
            report_errno(list.c_str(), errno);
            return TOOL_EXIT_NOT_FOUND;
        }
    }
    std::string path;
    int code = find_archive(o.archive, &path);
    if (code != TOOL_EXIT_OK)
        return code;

    ZipArchive archive;
    int result = zipread_open_told(path.c_str(), &archive);
    if (result == TOOL_EXIT_BAD_ARCHIVE)
        return result;
    if (o.action == PkunzipAction::list) {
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
        ZipDosForms forms = zipread_dos_forms(&archive);
        bool any = false;
        std::vector<bool> hits(o.patterns.size(), false);
        for (size_t i = 0; i < archive.members.size(); i++) {
            std::string real(archive.members[i].name), form = zipread_dos_form(forms, &archive, i);
            for (size_t k = 0; k < o.patterns.size(); k++)
                if (select_matches(o.patterns[k], real, form))
                    chosen[i] = hits[k] = true;
        }
        for (size_t k = 0; k < o.patterns.size(); k++) {
            const std::string &pattern = o.patterns[k];
            bool hit = hits[k];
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
    run.overwrite = o.overwrite            ? OverwriteMode::all
                    : isatty(STDIN_FILENO) ? OverwriteMode::ask
                                           : OverwriteMode::skip;
    if (!extract_begin(&run)) {
        zipread_close(&archive);
        return TOOL_EXIT_WRITE;
    }
    extract_archive(&archive, chosen, o.action == PkunzipAction::test, &run);
    zipread_close(&archive);
    progress_end_percent();
    if (o.action == PkunzipAction::test) {
        if (run.problems == 0)
            printf("No errors in %s (%llu files tested)\n", shown_name(path).c_str(),
                   (unsigned long long)run.files);
        else
            printf("%llu of the members in %s have errors\n", (unsigned long long)run.problems,
                   shown_name(path).c_str());
    }
    return exit_worse(result, run.exit_code);
}

int main(int argc, char **argv)
{
    messages_set_program("pkunzip");
    return cleanup_guard_main(pkunzip_run, argc, argv);
}
