// Writing members into the current directory: deciding about existing files, writing
// the data and the links, and restoring modes and times. The names are checked first
// (extract_names.cpp); the directories are walked by extract_dirs.cpp and the links
// resolved by extract_links.cpp, neither of which calls back here.
#include "tools/common/names_shown.h"
#include "base/io_full.h"
#include "tools/extract/extract_pieces_private.h"

#include "tools/common/messages_report.h"
#include "tools/common/pause_point.h"
#include "tools/common/progress_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace
{

// The run's bookkeeping (extract_dirs.cpp) under short names.
void report(const ExtractRun *, const std::string &shown, const std::string &message)
{
    extract_report(shown, message);
}

// A caller passes its own exit code where the outcome alone is too coarse: data_problem does so
// because ExtractOutcome::bad covers both a damaged archive and unusable data.
ExtractOutcome note(ExtractRun *run, ExtractOutcome outcome, int code = -1)
{
    return extract_note(run, outcome, code);
}

// One progress line, whole even when several threads extract (stdio's lock is
// recursive, so progress_line's own writes happen under it).
void show_line(const std::string &text)
{
    flockfile(stdout);
    progress_line("%s", text.c_str());
    funlockfile(stdout);
}

// Every directory gets its slash, so {"A", "B"} with "C.TXT" gives "A/B/C.TXT", and with an empty
// leaf "A/B/", the form extract_member uses for directory members.
std::string join(const std::vector<std::string> &dirs, const std::string &leaf)
{
    std::string s;
    for (const std::string &d : dirs)
        s += d + "/";
    return s + leaf;
}

// What write_all needs to know about the member being written. The label is borrowed from a string
// in write_file, which has to outlive the sink.
struct FileSink {
    int fd;
    ExtractRun *run;
    uint64_t total, done;
    const char *label; // the progress line's text, or null for no percentage
};

// The callback zipread_member hands each piece of data to. Returning -1 stops the reading, and the
// failure comes back as ZipReadStatus::sink, with errno telling why the write failed.
int write_all(void *context, const unsigned char *data, size_t length)
{
    FileSink *s = static_cast<FileSink *>(context);
    if (!write_full(s->fd, data, length))
        return -1;
    s->done += length;
    if (s->label != nullptr)
        progress_percent(s->label, s->done, s->total);
    pause_point("extract-writing");
    return 0;
}

struct StringSink {
    std::string text;
};

// The counterpart of write_all for link targets: the text is gathered in memory, since it has to
// be judged before anything is made on the disk.
int append_text(void *context, const unsigned char *data, size_t length)
{
    StringSink *s = static_cast<StringSink *>(context);
    // The limit holds for the whole text, not for one piece: with 4090 bytes gathered, 5 more are
    // taken and 6 more are refused.
    if (s->text.size() + length > 4095)
        return -1;
    s->text.append(reinterpret_cast<const char *>(data), length);
    return 0;
}

// A free name beside the target for writing a replacement.
int create_temp(int dir_fd, std::string *temp_name, mode_t mode)
{
    // The counter is shared by all threads and the process number is part of the name, so neither
    // two threads nor two running processes pick the same one.
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100; tries++) {
        *temp_name = ".kvunzip-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // O_EXCL makes a taken name fail, even when it is a symbolic link, instead of opening what
        // is there.
        int fd = openat(dir_fd, temp_name->c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a taken name is worth another try; any other error would come again, so it goes
        // back to the caller with errno as openat left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The stored permissions less the umask; set-uid, set-gid and sticky never restored.
mode_t file_mode(const ExtractRun *run, const ZipMember &m)
{
    // For example, a stored 04775 under umask 022 becomes 0775 and then 0755.
    return mode_t(m.mode & 0777 & ~run->umask_bits);
}

const char *verb_for(const ZipMember &m)
{
    if (m.method == ZIP_METHOD_STORED)
        return "Extracting";
    if (m.method == ZIP_METHOD_DEFLATED)
        return "Inflating";
    return "Expanding";
}

// The common end for a member whose data could not be read or written. It reports one line and
// picks the exit code; saved_errno counts only for a sink failure, so the other callers pass 0.
ExtractOutcome data_problem(ExtractRun *run, const std::string &shown, ZipReadStatus status,
                            const std::string &detail, int saved_errno)
{
    if (status == ZipReadStatus::sink) {
        report(run, shown, std::string("write error: ") + strerror(saved_errno));
        return note(run, ExtractOutcome::write);
    }
    if (status == ZipReadStatus::encrypted) // the detail says it all: "wrong password", ...
        report(run, shown, detail);
    else
        report(run, shown, std::string(zipread_status_text(status)) + ": " + detail);
    // Damage to the archive itself gets a different exit code from data that merely cannot be
    // used, such as a wrong password.
    bool broken = status == ZipReadStatus::truncated || status == ZipReadStatus::corrupt;
    return note(run, ExtractOutcome::bad, broken ? TOOL_EXIT_BAD_ARCHIVE : TOOL_EXIT_DATA);
}

// The member's local header against the central directory: ExtractOutcome::bad (reported)
// when its data cannot be trusted; a different local name is only a warning.
ExtractOutcome check_local_header(ExtractRun *run, ZipReader *reader, const ZipMember &m)
{
    std::string warning, detail;
    ZipReadStatus status = zipread_check_local(reader, m, &warning, &detail);
    if (status != ZipReadStatus::ok)
        return data_problem(run, shown_name(std::string(m.name)), status, detail, 0);
    if (!warning.empty()) {
        report(run, shown_name(std::string(m.name)), "warning: " + warning);
        // The outcome stays done, so the member is still extracted or tested; only the warning's
        // exit code is recorded.
        note(run, ExtractOutcome::done, TOOL_EXIT_WARNING);
    }
    return ExtractOutcome::done;
}

// Makes a symbolic link in a fixed order: read the target text, judge the text, judge it against
// the disk, and only then create the link. Each refusal comes before symlinkat, so a refused link
// leaves an existing file under that name untouched.
ExtractOutcome write_link(ExtractRun *run, ZipReader *reader, const ZipMember &m, int dir_fd,
                          const ExtractPath &p, const std::string &leaf, bool replace,
                          const std::string &shown)
{
    // This is the size the archive states, checked before any data is unpacked. append_text holds
    // the real data to the same limit, as the two may differ.
    if (m.size > 4095) {
        report(run, shown, "refused: symbolic link target too long");
        return note(run, ExtractOutcome::refused);
    }
    StringSink sink;
    std::string detail;
    // A sink failure here is no write error: it means append_text was given more than 4095 bytes
    // although the stated size was within the limit. It is therefore reported as a corrupt
    // archive.
    ZipReadStatus status = zipread_member(reader, m, append_text, &sink, &detail);
    if (status != ZipReadStatus::ok)
        return data_problem(
            run, shown, status == ZipReadStatus::sink ? ZipReadStatus::corrupt : status,
            status == ZipReadStatus::sink ? "symbolic link target too long" : detail, 0);
    // The depth is needed because a relative target starts from the link's own directory. From
    // A/B/L, at depth 2, "../../X" still lands in the current directory, while "../../../X" lies
    // above it.
    if (!extract_link_target_ok(sink.text, p.dirs.size())) {
        report(run, shown,
               "refused: symbolic link to " + shown_name(sink.text) +
                   " points outside the directory");
        return note(run, ExtractOutcome::refused);
    }
    // The text stays inside; now what the links and directories on the disk make of it.
    std::vector<std::string> through;
    std::string why;
    LinkResolution where = extract_resolve_link(run, p.dirs, sink.text, &through, &why);
    if (where != LinkResolution::inside) {
        report(run, shown,
               "refused: symbolic link to " + shown_name(sink.text) + " " + shown_name(why));
        return note(run, ExtractOutcome::refused);
    }
    ExtractOutcome kind;
    // The link is made through a descriptor opened now, not the one passed in, which was opened
    // before extract_resolve_link worked on the same run.
    dir_fd = extract_open_dirs(run, p.dirs, false, &kind, &why);
    if (dir_fd < 0) {
        report(run, shown, why);
        return note(run, kind);
    }
    std::string made = leaf;
    if (replace) {
        // symlinkat cannot replace an existing name, so the link is made under a temporary one and
        // renamed over the old file. A leftover of that name would make symlinkat fail, so it is
        // removed first.
        made = ".kvunzip-" + std::to_string(getpid()) + "-link";
        unlinkat(dir_fd, made.c_str(), 0);
    }
    if (symlinkat(sink.text.c_str(), dir_fd, made.c_str()) != 0 ||
        (replace && renameat(dir_fd, made.c_str(), dir_fd, leaf.c_str()) != 0)) {
        // Kept before the cleanup, because unlinkat may change errno and the message must name the
        // first failure.
        int saved = errno;
        if (replace)
            unlinkat(dir_fd, made.c_str(), 0);
        report(run, shown, std::string("cannot create the link: ") + strerror(saved));
        return note(run, ExtractOutcome::write);
    }
    struct timespec times[2] = {{m.mtime, 0}, {m.mtime, 0}};
    // The flag sets the times of the link itself, not of the file it points to. The result is not
    // looked at: a link without its stored time still counts as extracted.
    utimensat(dir_fd, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    show_line("  Linking: " + shown + " -> " + shown_name(sink.text));
    std::string dir;
    // Unlike join, this leaves no slash at the end: {"A", "B"} gives "A/B", and a link at the top
    // gives an empty string.
    for (const std::string &d : p.dirs)
        dir += (dir.empty() ? "" : "/") + d;
    run->made_links.push_back({dir, leaf, sink.text});
    run->files++;
    return ExtractOutcome::done;
}

// Writes a member into fd (already made as leaf, or none: made here, beside leaf when
// replacing).
ExtractOutcome write_file(ExtractRun *run, ZipReader *reader, const ZipMember &m, int dir_fd,
                          const std::string &leaf, UniqueFd fd, bool replace,
                          const std::string &shown)
{
    // The name the data is on disk under while it is being written: the leaf itself for a new
    // file, a temporary name for a replacement.
    std::string made = leaf;
    if (!fd.valid() && replace)
        fd.reset(create_temp(dir_fd, &made, file_mode(run, m)));
    else if (!fd.valid())
        fd.reset(openat(dir_fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        file_mode(run, m)));
    if (!fd.valid()) {
        report(run, shown, std::string("cannot create: ") + strerror(errno));
        return note(run, ExtractOutcome::write);
    }
    // From here until the slot is cleared, a signal removes the unfinished file. For a replacement
    // that is the temporary file, so the old one survives.
    extract_pending(run->slot, dir_fd, made.c_str());
    std::string label = std::string(verb_for(m)) + ": " + shown;
    // From 16 MiB (16,777,216 bytes) on, a member shows a running percentage; a smaller one gets a
    // single line before its data is written.
    bool show_percent = m.size >= (16u << 20) && !run->no_percent;
    if (!show_percent)
        show_line("  " + label);
    FileSink sink{fd.get(), run, m.size, 0, show_percent ? label.c_str() : nullptr};
    std::string detail;
    ZipReadStatus status = zipread_member(reader, m, write_all, &sink, &detail);
    // Taken at once, since ending the percentage line or setting the times may overwrite the errno
    // of a failed write.
    int saved = errno;
    if (show_percent)
        progress_end_percent();
    if (status == ZipReadStatus::ok) {
        // Set after the last write, which would otherwise move the time to now, and before the
        // close, since futimens needs the open descriptor.
        struct timespec times[2] = {{m.mtime, 0}, {m.mtime, 0}};
        futimens(fd.get(), times);
    }
    // A failed close may be a lost write: the member is not taken.
    if (fd.close_checked() != 0 && status == ZipReadStatus::ok) {
        // Treated as a sink failure, so that data_problem reports it as a write error with the
        // errno of the close. A failure found earlier keeps its own status.
        status = ZipReadStatus::sink;
        saved = errno;
    }
    // The old file is replaced only once the new one is complete and closed. The rename stays
    // within one directory and swaps them in a single step, so the name never holds partial data.
    if (status == ZipReadStatus::ok && replace &&
        renameat(dir_fd, made.c_str(), dir_fd, leaf.c_str()) != 0) {
        status = ZipReadStatus::sink;
        saved = errno;
    }
    if (status != ZipReadStatus::ok)
        unlinkat(dir_fd, made.c_str(), 0); // no half-written file stays behind
    // Cleared only after the rename or the removal; clearing it sooner would leave a moment in
    // which a signal lets a partial file stay.
    extract_pending(run->slot, -1, nullptr);
    if (status != ZipReadStatus::ok)
        return data_problem(run, shown, status, detail, saved);
    run->files++;
    run->bytes += m.size;
    return ExtractOutcome::done;
}

} // namespace

// Resets the counts, lists and results, so it has to come before the first member. The caller's
// choices, such as overwrite, keep_dirs and slot, are left as they were set; ask is filled in only
// when it is null.
bool extract_begin(ExtractRun *run)
{
    run->root_fd.reset(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    run->open_names.clear();
    run->open_fds.clear();
    run->worst = ExtractOutcome::done;
    run->exit_code = TOOL_EXIT_OK;
    run->at = run->code_at = EXTRACT_AFTER_MEMBERS;
    run->files = run->bytes = run->problems = 0;
    run->dir_fixes.clear();
    run->made_dirs.clear();
    run->made_links.clear();
    // Read once, before any worker thread runs: reading the umask briefly changes it.
    static const mode_t process_umask = [] {
        mode_t bits = umask(0);
        umask(bits);
        return bits;
    }();
    run->umask_bits = process_umask;
    if (run->ask == nullptr)
        run->ask = extract_ask_terminal;
    if (!run->root_fd.valid()) {
        report_error("cannot open the current directory: %s", strerror(errno));
        return false;
    }
    return true;
}

// Extracts one member. The name is vetted first, then everything that can be known from the
// archive, and only then are directories made and the target looked at. The writing itself is left
// to write_file or write_link.
ExtractOutcome extract_member(ExtractRun *run, ZipReader *reader, const ZipMember &m)
{
    ExtractPath p;
    std::string why;
    if (!extract_split_name(m.name, m.is_dir, run->keep_dirs, &p, &why)) {
        report(run, shown_name(std::string(m.name)), "refused: " + why);
        return note(run, ExtractOutcome::refused);
    }
    ExtractOutcome kind = ExtractOutcome::done;
    if (m.is_dir) {
        if (p.dirs.empty())
            return ExtractOutcome::done; // -e: directories are not made
        std::string shown = shown_name(join(p.dirs, ""));
        int fd = extract_open_dirs(run, p.dirs, true, &kind, &why);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            report(run, shown, fd < 0 ? why : std::string("cannot look at it: ") + strerror(errno));
            return note(run, fd < 0 ? kind : ExtractOutcome::write);
        }
        std::string path = join(p.dirs, "");
        // Drops the slash join leaves at the end, "A/B/" becoming "A/B". The string cannot be
        // empty here, because members without directories have already returned.
        path.pop_back();
        // Mode and time wait for extract_end: files written into the directory later would change
        // its time again, and a read-only mode would keep them out. Device and inode are kept to
        // recognise the same directory then.
        run->dir_fixes.push_back(
            {path, p.dirs.size(), st.st_dev, st.st_ino, m.mode, m.unix_mode, m.mtime});
        return ExtractOutcome::done;
    }
    // A copy, because the answer to the overwrite question may change it. It goes to the system
    // calls as it is, while shown is only for messages.
    std::string leaf = p.leaf;
    std::string shown = shown_name(join(p.dirs, leaf));
    // A member that cannot be read leaves nothing on the disk, not even its directories.
    if (m.encryption != ZipEncryption::none) {
        // The password is found (or asked for) and checked before anything is made.
        std::string detail;
        ZipReadStatus status = zipread_unlock(reader, m, &detail);
        if (status != ZipReadStatus::ok) {
            report(run, shown, detail);
            return note(run, ExtractOutcome::bad,
                        status == ZipReadStatus::truncated ? TOOL_EXIT_BAD_ARCHIVE
                                                           : TOOL_EXIT_DATA);
        }
    }
    if (!zipread_method_supported(m.method)) {
        report(run, shown,
               "unsupported compression method " + std::to_string(m.method) + " (" +
                   zipread_method_name(m.method) + ")");
        return note(run, ExtractOutcome::bad);
    }
    ExtractOutcome header = check_local_header(run, reader, m);
    if (header != ExtractOutcome::done)
        return header;
    int dir_fd = extract_open_dirs(run, p.dirs, true, &kind, &why);
    if (dir_fd < 0) {
        report(run, shown, why);
        return note(run, kind);
    }
    // Most members are new: make the file at once, and look closer only when it exists.
    if (!m.is_symlink) {
        // Creating with O_EXCL tests and makes the file in one step, so nothing can appear under
        // the name between a look and the creation.
        UniqueFd fd(openat(dir_fd, leaf.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           file_mode(run, m)));
        if (fd.valid())
            return write_file(run, reader, m, dir_fd, leaf, std::move(fd), false, shown);
        if (errno != EEXIST) {
            report(run, shown, std::string("cannot create: ") + strerror(errno));
            return note(run, ExtractOutcome::write);
        }
    }
    bool replace = false;
    // Goes round again only after a rename, since the new name may be taken as well.
    for (;;) {
        struct stat st;
        if (fstatat(dir_fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The name is free, so replace stays false. write_file then creates with O_EXCL, and a
            // file that turns up in the meantime causes an error instead of being overwritten.
            if (errno == ENOENT)
                break;
            report(run, shown, std::string("cannot look at the existing file: ") + strerror(errno));
            return note(run, ExtractOutcome::write);
        }
        // An existing link is replaced like a file (renamed over, never written
        // through); anything else but a file stays.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            report(run, shown, "exists and is not a file, skipped");
            return note(run, ExtractOutcome::skipped);
        }
        if (run->overwrite == OverwriteMode::all) {
            replace = true;
            break;
        }
        if (run->overwrite == OverwriteMode::skip) {
            report(run, shown, "exists, skipped (-o overwrites)");
            return note(run, ExtractOutcome::skipped);
        }
        std::string new_name;
        // Both sizes and times are passed so that the old file and the member can be compared. For
        // an existing link they are those of the link, as fstatat did not follow it.
        OverwriteQuestion question{join(p.dirs, leaf), uint64_t(st.st_size), int64_t(st.st_mtime),
                                   m.size, m.mtime};
        OverwriteAnswer answer = run->ask(question, &new_name);
        if (answer == OverwriteAnswer::yes || answer == OverwriteAnswer::all) {
            // Remembered in the run, so its later members replace existing files without asking.
            if (answer == OverwriteAnswer::all)
                run->overwrite = OverwriteMode::all;
            replace = true;
            break;
        }
        if (answer == OverwriteAnswer::rename) {
            leaf = new_name;
            shown = shown_name(join(p.dirs, leaf));
            continue;
        }
        show_line("  Skipped: " + shown);
        return note(run, ExtractOutcome::declined);
    }
    if (m.is_symlink)
        return write_link(run, reader, m, dir_fd, p, leaf, replace, shown);
    // The empty descriptor tells write_file to create the file itself, under a temporary name when
    // replacing.
    return write_file(run, reader, m, dir_fd, leaf, UniqueFd(), replace, shown);
}

// Reads a member as extraction would, but puts nothing on the disk. Only members that pass are
// counted in files and bytes.
ExtractOutcome extract_test_member(ExtractRun *run, ZipReader *reader, const ZipMember &m)
{
    if (m.is_dir)
        return ExtractOutcome::done;
    ExtractOutcome header = check_local_header(run, reader, m);
    if (header != ExtractOutcome::done)
        return header;
    std::string detail;
    // With no callback the data is read through and dropped, and the status alone tells whether it
    // was good.
    ZipReadStatus status = zipread_member(reader, m, nullptr, nullptr, &detail);
    // The name made printable only when it is shown: a million members tested quietly
    // should not pay for it.
    if (status != ZipReadStatus::ok)
        return data_problem(run, shown_name(std::string(m.name)), status, detail, 0);
    if (progress_is_terminal())
        show_line("  Testing: " + shown_name(std::string(m.name)) + "  OK");
    run->files++;
    run->bytes += m.size;
    return ExtractOutcome::done;
}

// Adds one run's results to another and closes the descriptors of the first. Its lists are emptied
// but its counts are not, so merging the same run twice would count its files twice.
void extract_merge(ExtractRun *into, ExtractRun *from)
{
    for (ExtractRun::DirFix &fix : from->dir_fixes)
        into->dir_fixes.push_back(std::move(fix));
    from->dir_fixes.clear();
    into->made_dirs.insert(from->made_dirs.begin(), from->made_dirs.end());
    from->made_dirs.clear();
    for (ExtractRun::MadeLink &link : from->made_links)
        into->made_links.push_back(std::move(link));
    from->made_links.clear();
    into->files += from->files;
    into->bytes += from->bytes;
    into->problems += from->problems;
    // Relies on the order of the ExtractOutcome values, a worse outcome comparing greater.
    if (from->worst > into->worst)
        into->worst = from->worst;
    // Each code travels with the position it arose at, and both fields are then taken from the
    // same cause, so they always belong together.
    ExitCause cause =
        extract_exit_combined({into->exit_code, into->code_at}, {from->exit_code, from->code_at});
    into->exit_code = cause.code;
    into->code_at = cause.at;
    extract_drop_dirs(from);
    from->root_fd.reset();
}

// Finishes the run once all members are written and other runs merged in, because only then do
// directory times and modes stay as they are set.
void extract_end(ExtractRun *run)
{
    extract_check_links(run);
    // Deepest first, so a directory that becomes read-only does not stop its children.
    std::stable_sort(
        run->dir_fixes.begin(), run->dir_fixes.end(),
        [](const ExtractRun::DirFix &a, const ExtractRun::DirFix &b) { return a.depth > b.depth; });
    for (const ExtractRun::DirFix &fix : run->dir_fixes) {
        // A directory that was there before keeps its mode, owner and times.
        if (run->made_dirs.count({fix.dev, fix.ino}) == 0)
            continue;
        ExtractPath p;
        std::string why;
        // The recorded path is split afresh to get its parts back; the added slash gives it the
        // form of a directory name.
        if (!extract_split_name(fix.path + "/", true, true, &p, &why))
            continue;
        ExtractOutcome kind;
        int fd = extract_open_dirs(run, p.dirs, false, &kind, &why);
        struct stat st;
        // The path may lead elsewhere by now, so device and inode must still match the recorded
        // ones. The current directory itself is never changed.
        if (fd < 0 || fd == run->root_fd.get() || fstat(fd, &st) != 0 || st.st_dev != fix.dev ||
            st.st_ino != fix.ino)
            continue;
        // Only a mode that came from Unix is applied; otherwise the directory keeps the one it was
        // made with. The times are set either way.
        if (fix.unix_mode)
            fchmod(fd, mode_t(fix.mode & 0777 & ~run->umask_bits));
        struct timespec times[2] = {{fix.mtime, 0}, {fix.mtime, 0}};
        futimens(fd, times);
    }
    extract_drop_dirs(run);
    run->root_fd.reset();
}
