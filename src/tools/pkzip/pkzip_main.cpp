// pkzip.exe: creates, adds to, updates and lists ZIP archives.
//
// Command lines as Kelva sends them (after the DOS command tail is split) and as users
// type them on a shell:
//   pkzip.exe -a -en MYFILES @kvtemp.$$$     add the listed files (create MYFILES.zip)
//   pkzip.exe -u -ex MYFILES @kvtemp.$$$     update: replace only older members
//   pkzip.exe -rp -es MYFILES -x*.$$$        everything below the current directory
//   pkzip.exe -v MYFILES                     list the members
//   pkzip.exe -rp --encrypt SECRETS docs     encrypt (WinZip AES-256), password asked twice
// The command line is read by zip_args; the work is done by zip_collect (what to add),
// zip_write (the archive) and zip_view.
#include "tools/common/args_common.h"
#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/password_ask.h"
#include "tools/common/pause_point.h"
#include "tools/common/signals_cleanup.h"
#include "tools/pkzip/zip_args.h"
#include "tools/pkzip/zip_collect.h"
#include "tools/pkzip/zip_compress.h"
#include "tools/pkzip/zip_dir.h"
#include "tools/pkzip/zip_encrypt.h"
#include "tools/pkzip/zip_view.h"
#include "tools/pkzip/zip_write.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// The password of --encrypt: read from the descriptor, or asked twice on the terminal.
// false, with the reason reported, when there is none to use.
static bool encryption_password(const ZipCommand &cmd, const std::string &shown,
                                std::string *password)
{
    if (cmd.password_fd >= 0) {
        std::string error;
        if (!password_read_fd(cmd.password_fd, password, &error)) {
            report_error("%s", error.c_str());
            return false;
        }
    } else {
        switch (password_ask_new("Password to encrypt " + shown_name(shown) + ": ",
                                 "The same password again: ", password)) {
        case PasswordNew::given:
            break;
        case PasswordNew::no_terminal:
            report_error("--encrypt: no terminal to ask the password on (--password-fd=N "
                         "reads it from a descriptor)");
            return false;
        case PasswordNew::ended:
            report_error("--encrypt: no password given");
            return false;
        case PasswordNew::mismatch:
            report_error("--encrypt: the two passwords differ");
            return false;
        }
    }
    if (password->empty()) {
        report_error("--encrypt: the password is empty");
        return false;
    }
    if (password->size() > ZIP_AES_PASSWORD_MAX) {
        report_error("--encrypt: the password is longer than %zu bytes (other ZIP programs "
                     "could not open the archive)",
                     ZIP_AES_PASSWORD_MAX);
        return false;
    }
    return true;
}

static int pkzip_run(int argc, char **argv)
{
    ZipCommand cmd;
    if (ArgsEnd end = pkzip_parse_args(argc, argv, &cmd))
        return *end;

    std::string path;
    ArgsArchive found = args_find_archive(cmd.name.c_str(), &path);
    if (found == ArgsArchive::bad) {
        report_name(cmd.name, "not a usable archive name");
        return TOOL_EXIT_USAGE;
    }

    if (cmd.action == ZipAction::view) {
        if (found != ArgsArchive::found) {
            report_name(path, "%s", args_no_archive(path, "no such archive").c_str());
            return TOOL_EXIT_NOT_FOUND;
        }
        return pkzip_view_archive(path.c_str());
    }

    if (cmd.specs.empty() && !cmd.recurse)
        return pkzip_usage_error("name the files to add (or use -r)");
    std::string password;
    if (cmd.encrypt && !encryption_password(cmd, path, &password))
        return TOOL_EXIT_USAGE;

    CollectOptions options;
    options.recurse = cmd.recurse;
    options.keep_paths = cmd.keep_paths;
    options.excludes = cmd.excludes;
    options.need_times = cmd.action == ZipAction::update;
    options.have_archive = false;
    const std::string shown = path; // the name as found, in messages, however it is written
    if (found == ArgsArchive::found) {
        // Write through a link to the archive it names, not over the link; but not
        // through one another user made (planted beside the archive in a shared
        // directory, it would make this user's run overwrite the file it points at).
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != geteuid()) {
            report_name(shown, "a symbolic link of another user (uid %u): not written through",
                        unsigned(link.st_uid));
            return TOOL_EXIT_WRITE;
        }
        char real[PATH_MAX];
        if (realpath(path.c_str(), real)) {
            path = real;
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
    write.password = cmd.encrypt ? &password : nullptr;

    // The files are compressed as the walk finds them, unless a test is to act between
    // the walk and the first read. When the archive cannot be opened, the files are
    // still collected first, so that "no files to add" comes before the archive's fault.
    std::deque<ZipInput> inputs;
    ZipWriterPtr writer;
    if (!pause_point_armed("pkzip-collected"))
        writer = pkzip_writer_open(path, write);
    int status;
    walk_dirs_prepare(); // before the workers start with the first file found
    if (writer) {
        ZipWriter *w = writer.get();
        status = collect_inputs(cmd.specs, options, &inputs,
                                [w](ZipInput &in) { pkzip_writer_add(w, in); });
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
        return exit_worse(status, pkzip_writer_finish(std::move(writer)));
    return exit_worse(status, pkzip_write_archive(path, inputs, write));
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
