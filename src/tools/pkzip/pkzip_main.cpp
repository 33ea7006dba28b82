// pkzip.exe: creates, adds to, updates and lists ZIP archives.
//
// Command lines as Kelva sends them (after the DOS command tail is split) and as users
// type them on a shell:
//   pkzip.exe -a -en MYFILES @kvtemp.$$$     add the listed files (create MYFILES.zip)
//   pkzip.exe -u -ex MYFILES @kvtemp.$$$     update: replace only older members
//   pkzip.exe -rp -es MYFILES -x*.$$$        everything below the current directory
//   pkzip.exe -v MYFILES                     list the members
// The work is done by zip_collect (what to add), zip_write (the archive) and zip_view.
#include "contract/archivers.h"
#include "tools/common/args_common.h"
#include "tools/common/messages_report.h"
#include "tools/common/pause_point.h"
#include "tools/common/signals_cleanup.h"
#include "tools/pkzip/zip_collect.h"
#include "tools/pkzip/zip_compress.h"
#include "tools/pkzip/zip_view.h"
#include "tools/pkzip/zip_write.h"

#include <malloc.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

static const char USAGE[] =
    "Usage: pkzip.exe [switches] NAME [files...] [@listfile] [-x<pattern>...]\n"
    "Creates, adds to, updates or lists the ZIP archive NAME (NAME.zip; an existing\n"
    "NAME.ZIP is found whatever the case of its name).\n"
    "\n"
    "  -a        add files; members of the same name are replaced (the default)\n"
    "  -u        update: replace a member only when the file is newer; add new files\n"
    "  -r        recurse into directories (with no files named: the current directory)\n"
    "  -p        keep the paths of the files (-rp: the whole tree with its directories)\n"
    "  -x<pat>   leave out files whose DOS name matches the wildcard (-x*.$$$); repeatable\n"
    "  -ex       maximum compression (smallest archive, most time)\n"
    "  -en       normal compression (default)\n"
    "  -ef       fast compression\n"
    "  -es       super fast compression (biggest archive)\n"
    "  -e0       no compression (store)\n"
    "  -v        view: list the members with sizes, ratio, method, date, time and CRC\n"
    "  --        end of switches: the names after it may begin with '-'\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "\n"
    "Files: host names or paths, DOS names (MYLONG~1.TXT), DOS wildcards (*.TXT), or\n"
    "@listfile with one DOS name a line.\n"
    "\n"
    "Exit codes: 0 done; 1 done, but some files were left out (each reported);\n"
    "2 bad command line; 3 archive, list file or files not found; 4 not a ZIP archive\n"
    "or damaged; 5 the archive could not be written (the old one is unchanged);\n"
    "7 out of memory; 8 internal error; 128+N ended by signal N.\n";

// What pkzip is asked to do (-a, -u, -v); none until a switch says.
enum class ZipAction { none, add, update, view };

struct Command {
    ZipAction action;
    bool recurse, keep_paths;
    ZipLevel level;
    std::vector<std::string> excludes;
    std::string name;
    std::vector<std::string> specs;
};

static int usage_error(const char *text)
{
    report_error("%s (pkzip.exe --help shows the switches)", text);
    return TOOL_EXIT_USAGE;
}

// Parses the arguments; -1 when they are fine, otherwise the exit code.
static int parse_args(int argc, char **argv, Command *cmd)
{
    cmd->action = ZipAction::none;
    cmd->recurse = cmd->keep_paths = false;
    cmd->level = ZIP_LEVEL_NORMAL;
    bool switches = true;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (switches && strcmp(arg, END_OF_SWITCHES) == 0) {
            switches = false;
            continue;
        }
        if (switches && args_is_help(arg)) {
            fputs(USAGE, stdout);
            return TOOL_EXIT_OK;
        }
        if (switches && args_is_version(arg)) {
            args_print_version("pkzip.exe");
            return TOOL_EXIT_OK;
        }
        if (!switches || arg[0] != '-' || arg[1] == '\0') {
            if (cmd->name.empty())
                cmd->name = arg;
            else
                cmd->specs.push_back(arg);
            continue;
        }
        for (const char *p = arg + 1; *p; p++) {
            ZipAction action = ZipAction::none;
            switch (*p) {
            case PKZIP_ADD:
                action = ZipAction::add;
                break;
            case PKZIP_UPDATE:
                action = ZipAction::update;
                break;
            case PKZIP_VIEW:
                action = ZipAction::view;
                break;
            case PKZIP_RECURSE:
                cmd->recurse = true;
                break;
            case PKZIP_KEEP_PATHS:
                cmd->keep_paths = true;
                break;
            case PKZIP_LEVEL:
                switch (p[1]) {
                case PKZIP_LEVEL_MAX:
                    cmd->level = ZIP_LEVEL_MAX;
                    break;
                case PKZIP_LEVEL_NORMAL:
                    cmd->level = ZIP_LEVEL_NORMAL;
                    break;
                case PKZIP_LEVEL_FAST:
                    cmd->level = ZIP_LEVEL_FAST;
                    break;
                case PKZIP_LEVEL_SUPER_FAST:
                    cmd->level = ZIP_LEVEL_SUPERFAST;
                    break;
                case '0':
                    cmd->level = ZIP_LEVEL_STORE;
                    break;
                default:
                    return usage_error("-e needs one of x, n, f, s, 0");
                }
                p++;
                break;
            case PKZIP_EXCLUDE:
                if (p[1]) {
                    cmd->excludes.push_back(p + 1);
                } else if (i + 1 < argc) {
                    cmd->excludes.push_back(argv[++i]);
                } else {
                    return usage_error("-x needs a pattern");
                }
                p += strlen(p) - 1; // the rest of the word was the pattern
                break;
            default: {
                char text[64];
                snprintf(text, sizeof text, "unknown switch -%c", *p);
                return usage_error(text);
            }
            }
            if (action != ZipAction::none) {
                if (cmd->action != ZipAction::none && cmd->action != action)
                    return usage_error("choose one of -a, -u and -v");
                cmd->action = action;
            }
        }
    }
    if (cmd->action == ZipAction::none)
        cmd->action = ZipAction::add;
    if (cmd->name.empty())
        return usage_error("no archive named");
    return -1;
}

static int pkzip_run(int argc, char **argv)
{
    Command cmd;
    int parsed = parse_args(argc, argv, &cmd);
    if (parsed >= 0)
        return parsed;

    std::string path;
    ArgsArchive found = args_find_archive(cmd.name.c_str(), &path);
    if (found == ARGS_ARCHIVE_BAD) {
        report_name(cmd.name, "not a usable archive name");
        return TOOL_EXIT_USAGE;
    }

    if (cmd.action == ZipAction::view) {
        if (found != ARGS_ARCHIVE_FOUND) {
            report_name(path, "no such archive");
            return TOOL_EXIT_NOT_FOUND;
        }
        return zip_view_archive(path.c_str());
    }

    if (cmd.specs.empty() && !cmd.recurse)
        return usage_error("name the files to add (or use -r)");

    CollectOptions options;
    options.recurse = cmd.recurse;
    options.keep_paths = cmd.keep_paths;
    options.excludes = cmd.excludes;
    options.have_archive = false;
    size_t slash = path.rfind('/');
    options.temp_prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    const std::string shown = path; // the name as found, in messages, however it is written
    if (found == ARGS_ARCHIVE_FOUND) {
        // Write through a link to the archive it names, not over the link.
        char real[PATH_MAX];
        if (realpath(path.c_str(), real)) {
            path = real;
            slash = path.rfind('/');
            options.temp_prefix = "." + path.substr(slash + 1) + ".";
        }
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            options.have_archive = true;
            options.archive_dev = st.st_dev;
            options.archive_ino = st.st_ino;
        }
    }

    WriteOptions write;
    write.update_only = cmd.action == ZipAction::update;
    write.level = cmd.level;
    write.threads = compress_thread_count();
    write.shown_name = shown;

    // The files are compressed as the walk finds them, unless a test is to act between
    // the walk and the first read. When the archive cannot be opened, the files are
    // still collected first, so that "no files to add" comes before the archive's fault.
    std::deque<ZipInput> inputs;
    ZipWriterPtr writer;
    if (!pause_point_armed("pkzip-collected"))
        writer = zip_writer_open(path, write);
    int status;
    if (writer) {
        ZipWriter *w = writer.get();
        status = collect_inputs(cmd.specs, options, &inputs,
                                [w](const ZipInput &in) { zip_writer_add(w, in); });
    } else {
        status = collect_inputs(cmd.specs, options, &inputs);
    }
    if (status == TOOL_EXIT_NOT_FOUND)
        return status;
    if (inputs.empty()) {
        report_name(shown, "no files to add");
        return TOOL_EXIT_NOT_FOUND;
    }
    if (writer)
        return exit_worse(status, zip_writer_finish(std::move(writer)));
    return exit_worse(status, zip_write_archive(path, inputs, write));
}

int main(int argc, char **argv)
{
    // Each file is read into a buffer of its size and deflated into another, thousands
    // of times: glibc would give buffers over 128 KiB back to the kernel at each free and
    // fault them in again (about a tenth of the CPU time on a tree of headers and
    // libraries). Up to 64 MiB they stay in the heap, which keeps 256 MiB of free space.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    messages_set_program("pkzip");
    return cleanup_guard_main(pkzip_run, argc, argv);
}
