// The add/update driver: each input is planned as it comes from the walk, its file
// handed to the compressor pool, and the members are written in walk order as their
// compression ends, while the walk goes on; at the end the members of the old archive
// that stay are copied in whole runs, and the central directory is written.
#include "tools/pkzip/zip_write.h"

#include "tools/common/args_common.h"
#include "tools/common/messages_report.h"
#include "tools/common/pause_point.h"
#include "tools/common/progress_terminal.h"
#include "tools/common/signals_cleanup.h"
#include "tools/pkzip/zip_compress.h"
#include "tools/pkzip/zip_encrypt.h"
#include "tools/pkzip/zip_old.h"
#include "tools/pkzip/zip_out.h"
#include "tools/pkzip/zip_records.h"
#include "tools/pkzip/zip_stream.h"

#include <libdeflate.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace
{

// An input planned and not yet written, in walk order.
struct Pending {
    const ZipInput *input;
    size_t job;                       // its compression job; SIZE_MAX for a directory or a link
    std::optional<uint32_t> replaces; // the old member it replaces
    bool streamed = false;            // the job is the writer's to stream (too large to hold)
};

// The central entries of the members written, one after another in blocks that never
// move: an entry never spans two blocks, and is found by its place (block, offset).
constexpr size_t CENTRAL_BLOCK = 4u << 20;

struct CentralEntries {
    std::vector<std::string> blocks;
    // Appends e's entry; returns where it is.
    uint64_t add(const ZipEntry &e)
    {
        if (blocks.empty() ||
            blocks.back().size() + ZIP_CENTRAL_SIZE + 3 * e.name.size() + 64 > CENTRAL_BLOCK) {
            blocks.emplace_back();
            blocks.back().reserve(CENTRAL_BLOCK);
        }
        uint64_t at = uint64_t(blocks.size() - 1) * CENTRAL_BLOCK + blocks.back().size();
        pkzip_put_central(e, &blocks.back());
        return at;
    }
    // Appends the entry at place to *out.
    void copy(uint64_t place, std::string *out) const
    {
        const std::string &b = blocks[size_t(place / CENTRAL_BLOCK)];
        const unsigned char *p =
            reinterpret_cast<const unsigned char *>(b.data()) + place % CENTRAL_BLOCK;
        size_t length = ZIP_CENTRAL_SIZE + size_t(p[28] | p[29] << 8) + size_t(p[30] | p[31] << 8) +
                        size_t(p[32] | p[33] << 8);
        out->append(reinterpret_cast<const char *>(p), length);
    }
};

} // namespace

struct ZipWriter {
    std::string path;
    WriteOptions options;
    bool have_old;   // an archive to add to
    mode_t old_mode; // its permissions
    uid_t old_owner; // and its owner and group, which the new archive keeps where it may
    gid_t old_group;
    OldArchive old;
    ArchiveOut out;
    std::deque<CompressJob> jobs;
    Compressor compressor;
    std::deque<Pending> queue;
    CentralEntries central;
    std::unordered_map<uint32_t, uint64_t> replaced; // old member -> its new entry
    std::vector<uint64_t> added;                     // entries of new names, in order
    std::vector<const char *> changed;               // files that changed while read
    std::vector<unsigned char> stream_buffer;
    std::unique_ptr<WinzipAesStream> aes; // links and streamed members (the workers have theirs)
    size_t planned;                       // inputs that were to become members
    size_t up_to_date;                    // -u: members left as they were
    size_t written;                       // members written
    size_t files;                         // of them regular files
    uint64_t total_in, total_out;         // for the summary
    int status;
    // The archive and the temporary file, once begun (device, inode): never members.
    std::vector<std::pair<dev_t, ino_t>> own;
};

void ZipWriterFree::operator()(ZipWriter *w) const
{
    compressor_stop(&w->compressor);
    out_abandon(&w->out);
    delete w;
}

namespace
{

// Starts the temporary file on the first member to write, with what stood in front of
// the old archive; false when it cannot be.
// The new archive keeps the old one's owner and group where this user may give them
// (root may; anyone may keep a group they belong to); else it is the writer's, as any
// new file is: ownership is no reason to lose the update.
void keep_owner(ZipWriter *w)
{
    if (w->have_old && (w->old_owner != geteuid() || w->old_group != getegid()))
        (void)fchown(w->out.file.fd.get(), w->old_owner, w->old_group);
}

bool ensure_started(ZipWriter *w)
{
    if (w->out.started || w->out.error)
        return !w->out.error;
    if (!out_begin(&w->out, w->path)) {
        w->out.error = errno;
        return false;
    }
    keep_owner(w);
    // A walk of the archive's folder may meet them: they never go into the archive.
    struct stat st;
    if (fstat(w->out.file.fd.get(), &st) == 0)
        w->own.emplace_back(st.st_dev, st.st_ino);
    if (w->old.archive.fd.valid() && fstat(w->old.archive.fd.get(), &st) == 0)
        w->own.emplace_back(st.st_dev, st.st_ino);
    return !w->old.archive.fd.valid() || old_copy_front(&w->old, &w->out);
}

uint32_t external_of(const ZipInput &in)
{
    return uint32_t(in.mode & 0xFFFF) << 16 | (in.is_dir ? 0x10u : 0u);
}

ZipEntry entry_of(ZipWriter *w, const ZipInput &in)
{
    ZipEntry e{};
    e.name = in.member;
    e.flags = pkzip_name_flag(in.member);
    e.method = ZIP_METHOD_STORE;
    e.offset = w->out.size;
    e.external = external_of(in);
    e.mtime = in.mtime;
    e.is_dir = in.is_dir;
    return e;
}

// The member is in the archive: its central entry kept, the summary counted, the
// progress line shown.
void member_written(ZipWriter *w, const Pending &p, const ZipEntry &e)
{
    uint64_t place = w->central.add(e);
    if (p.replaces) {
        w->old.place[*p.replaces].kept = false;
        w->replaced[*p.replaces] = place;
        if (!p.input->is_dir && !w->options.password && old_encrypted(&w->old, *p.replaces))
            report_name(p.input->member,
                        "warning: replaces an encrypted member, and is not encrypted itself "
                        "(--encrypt encrypts it)");
    } else {
        w->added.push_back(place);
    }
    w->written++;
    if (p.input->is_dir || p.input->is_link)
        return;
    w->files++;
    w->total_in += e.size;
    w->total_out += e.comp_size;
    const char *verb = p.replaces ? "updating" : "adding";
    if (e.method == ZIP_METHOD_STORE) {
        progress_line("  %s: %s (stored)", verb, p.input->member.c_str());
    } else {
        unsigned saved =
            e.size ? unsigned((e.size - std::min(e.comp_size, e.size)) * 100 / e.size) : 0;
        progress_line("  %s: %s (deflated %u%%)", verb, p.input->member.c_str(), saved);
    }
}

void left_out(ZipWriter *w, const char *host_path, int err)
{
    report_errno(host_path, err);
    w->status = exit_worse(w->status, TOOL_EXIT_WARNING);
}

// A file that could not be taken when its turn came: what went wrong, or what it is now.
void left_out(ZipWriter *w, const char *host_path, const InputFault &fault)
{
    if (fault.became)
        report_name(host_path, "%s", input_fault_text(fault).c_str());
    else
        report_errno(host_path, fault.err);
    w->status = exit_worse(w->status, TOOL_EXIT_WARNING);
}

// True for the archive and the temporary file this run writes (a walk of the folder
// they are in meets them); such a file is left out without a word.
bool is_own(ZipWriter *w, dev_t dev, ino_t ino)
{
    for (const auto &id : w->own) {
        if (id.first == dev && id.second == ino) {
            w->planned--;
            return true;
        }
    }
    return false;
}

// A file's entry, with the type, mode and time it had when it was opened.
ZipEntry file_entry_of(ZipWriter *w, const ZipInput &in, const struct stat &st)
{
    ZipEntry e = entry_of(w, in);
    e.external = uint32_t(st.st_mode & 0xFFFF) << 16;
    e.mtime = int64_t(st.st_mtime);
    return e;
}

// The stream of the writer's own thread, made on first use.
WinzipAesStream *writer_aes(ZipWriter *w)
{
    if (!w->aes)
        w->aes = std::make_unique<WinzipAesStream>();
    return w->aes.get();
}

// A member whose data is in memory (a compressed file, a link's target, nothing); when
// aes is given, the data is encrypted and framed by it (e->comp_size counts the frame).
void write_whole(ZipWriter *w, const Pending &p, ZipEntry *e, const unsigned char *data,
                 const ZipAesFrame *aes = nullptr)
{
    e->aes = aes != nullptr;
    e->local_zip64 = e->size >= ZIP_MAX32 || e->comp_size >= ZIP_MAX32;
    std::string header;
    pkzip_put_local(*e, &header);
    if (aes)
        header.append(reinterpret_cast<const char *>(aes->head), ZIP_AES_HEAD);
    size_t length = size_t(e->comp_size) - (aes ? ZIP_AES_OVERHEAD : 0);
    if (out_write(&w->out, header.data(), header.size()) && out_write(&w->out, data, length) &&
        (!aes || out_write(&w->out, aes->code, sizeof aes->code)))
        member_written(w, p, *e);
}

// A huge member, compressed in pieces while it is written: its local header is written
// first and completed once the data is through.
void write_stream(ZipWriter *w, const Pending &p, const CompressJob &job)
{
    int err = 0;
    bool stored = false;
    struct stat st;
    InputFault fault;
    UniqueFd fd =
        input_open({job.dir ? job.dir->fd.get() : AT_FDCWD, job.name, job.follow}, &st, &fault);
    if (!fd.valid()) {
        left_out(w, job.host_path, fault);
        return;
    }
    if (is_own(w, st.st_dev, st.st_ino))
        return;
    PieceStreamPtr stream =
        piece_stream_open(std::move(fd), st, w->options.level, w->options.threads, &stored);
    PieceStream *ps = stream.get();
    ZipEntry e = file_entry_of(w, *p.input, st);
    e.method = stored ? ZIP_METHOD_STORE : ZIP_METHOD_DEFLATE;
    if (!stored)
        e.flags |= uint16_t(pkzip_level_flag_bits(w->options.level));
    uint64_t expected = piece_stream_size(ps);
    // Room for ZIP64 sizes when the file is anywhere near 4 GiB.
    e.local_zip64 = expected >= ZIP_MAX32 - (ZIP_MAX32 >> 4);
    // Encrypted here, on the writer's thread, as the pieces come.
    ZipAesFrame aes;
    WinzipAesStream *cipher = w->options.password ? writer_aes(w) : nullptr;
    e.aes = cipher != nullptr;
    if (cipher && !pkzip_aes_begin(cipher, *w->options.password, &aes, &err)) {
        left_out(w, job.host_path, err);
        return;
    }
    std::string header;
    pkzip_put_local(e, &header);
    if (cipher)
        header.append(reinterpret_cast<const char *>(aes.head), ZIP_AES_HEAD);
    compressor_pause(&w->compressor, true);
    bool ok = out_write(&w->out, header.data(), header.size());
    uint64_t data = 0;
    if (w->stream_buffer.empty())
        w->stream_buffer.resize(1u << 20);
    while (ok) {
        int64_t n = piece_stream_read(ps, w->stream_buffer.data(), w->stream_buffer.size(), &err);
        if (n < 0) {
            left_out(w, job.host_path, err);
            out_rewind(&w->out, e.offset);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (data > 0)
            pause_point("pkzip-writing");
        if (cipher && !winzip_aes_update(cipher, w->stream_buffer.data(), size_t(n))) {
            left_out(w, job.host_path, ENOMEM);
            out_rewind(&w->out, e.offset);
            ok = false;
            break;
        }
        ok = out_write(&w->out, w->stream_buffer.data(), size_t(n));
        data += uint64_t(n);
        progress_percent(p.input->member.c_str(), piece_stream_length(ps), expected);
    }
    compressor_pause(&w->compressor, false);
    progress_end_percent();
    if (ok && cipher) {
        if (winzip_aes_finish(cipher, aes.code)) {
            ok = out_write(&w->out, aes.code, sizeof aes.code);
            data += ZIP_AES_OVERHEAD;
        } else {
            left_out(w, job.host_path, ENOMEM);
            out_rewind(&w->out, e.offset);
            ok = false;
        }
    }
    if (ok) {
        // What was really read: a file that shrank or grew is taken as it was read.
        e.size = piece_stream_length(ps);
        e.crc = piece_stream_crc(ps);
        e.comp_size = data;
        if (!e.local_zip64 && (e.size >= ZIP_MAX32 || e.comp_size >= ZIP_MAX32)) {
            // No room for the sizes in the header: they follow the data.
            e.flags |= ZIP_FLAG_DESCRIPTOR;
            std::string descriptor;
            pkzip_put_descriptor64(e, &descriptor);
            ok = out_write(&w->out, descriptor.data(), descriptor.size());
        }
        header.clear();
        pkzip_put_local(e, &header);
        ok = ok && out_patch(&w->out, e.offset, header.data(), header.size());
        if (ok) {
            member_written(w, p, e);
            if (piece_stream_changed(ps))
                w->changed.push_back(job.host_path);
        }
    }
}

void write_file(ZipWriter *w, const Pending &p, CompressJob *job)
{
    if (job->fault.err || job->fault.became) {
        left_out(w, job->host_path, job->fault);
    } else if (is_own(w, job->dev, job->ino)) {
        // read for nothing, written never
    } else if (job->overflow) {
        write_stream(w, p, *job); // larger than memory holds: streamed after all
    } else {
        struct stat st {
        };
        st.st_mode = mode_t(job->mode);
        st.st_mtime = time_t(job->mtime);
        ZipEntry e = file_entry_of(w, *p.input, st);
        e.method = job->stored ? ZIP_METHOD_STORE : ZIP_METHOD_DEFLATE;
        if (!job->stored)
            e.flags |= uint16_t(pkzip_level_flag_bits(w->options.level));
        e.crc = job->crc;
        e.size = job->length;
        e.comp_size = job->data_size + (job->encrypted ? ZIP_AES_OVERHEAD : 0);
        size_t before = w->written;
        write_whole(w, p, &e, job->data.get(), job->encrypted ? &job->aes : nullptr);
        if (w->written > before && job->changed)
            w->changed.push_back(job->host_path);
    }
    compressor_release(&w->compressor, p.job);
}

// Writes the planned member at the front of the queue when its data is ready (with
// wait set, waiting for it); false when there is none or it is not ready.
bool write_next(ZipWriter *w, bool wait)
{
    if (w->queue.empty())
        return false;
    const Pending p = w->queue.front();
    const ZipInput &in = *p.input;
    if (p.job != SIZE_MAX && !p.streamed) {
        CompressJob *job =
            wait ? compressor_wait(&w->compressor, p.job) : compressor_poll(&w->compressor, p.job);
        if (!job)
            return false;
        w->queue.pop_front();
        if (!ensure_started(w)) {
            compressor_release(&w->compressor, p.job);
            return true;
        }
        write_file(w, p, job);
        return true;
    }
    w->queue.pop_front();
    if (!ensure_started(w))
        return true;
    if (p.job != SIZE_MAX) {
        CompressJob *job = compressor_job(&w->compressor, p.job);
        write_stream(w, p, *job);
        job->dir.reset();
    } else if (in.is_link) {
        // The target is the link's data: encrypted as a file's would be.
        ZipEntry e = entry_of(w, in);
        std::vector<unsigned char> target(in.link_target.begin(), in.link_target.end());
        e.size = e.comp_size = target.size();
        e.crc = uint32_t(libdeflate_crc32(0, target.data(), target.size()));
        if (!w->options.password) {
            write_whole(w, p, &e, target.data());
            return true;
        }
        ZipAesFrame aes;
        int err = 0;
        if (!pkzip_aes_whole(writer_aes(w), *w->options.password, target.data(), target.size(),
                             &aes, &err)) {
            left_out(w, in.host_path.c_str(), err);
            return true;
        }
        e.comp_size += ZIP_AES_OVERHEAD;
        write_whole(w, p, &e, target.data(), &aes);
    } else {
        ZipEntry e = entry_of(w, in);
        write_whole(w, p, &e, nullptr);
    }
    return true;
}

// Writes the planned members at the front of the queue whose data is ready; with wait
// set, all of them, waiting for each.
void pump(ZipWriter *w, bool wait)
{
    while (write_next(w, wait)) {
    }
}

// Opens the archive at path, or prepares a new one (the name missing, or a dangling
// symbolic link, which the new archive replaces). Only a regular file is opened, and
// without waiting (a FIFO would block) or following a link put there since the name was
// resolved. Returns an exit code other than TOOL_EXIT_OK (with the reason in *error)
// when it is no archive to add to.
int open_old(ZipWriter *w, std::string *error)
{
    struct stat st;
    if (lstat(w->path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return TOOL_EXIT_OK;
        *error = strerror(errno);
        return TOOL_EXIT_WRITE;
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (stat(w->path.c_str(), &target) != 0) {
            if (errno == ENOENT)
                return TOOL_EXIT_OK;
            *error = strerror(errno);
        } else {
            *error = args_not_regular(target.st_mode, true);
        }
        return TOOL_EXIT_WRITE;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = args_not_regular(st.st_mode);
        return TOOL_EXIT_WRITE;
    }
    UniqueFd fd(open(w->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.valid()) {
        *error = errno == ELOOP ? args_not_regular(S_IFLNK) : strerror(errno);
        return TOOL_EXIT_WRITE;
    }
    if (fstat(fd.get(), &st) != 0) {
        *error = strerror(errno);
        return TOOL_EXIT_WRITE;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = args_not_regular(st.st_mode);
        return TOOL_EXIT_WRITE;
    }
    // The new archive takes the old one's place by a rename, which the directory allows:
    // an archive its user may not write (read-only, or another's) is refused here, as
    // writing it in place would be.
    if (faccessat(AT_FDCWD, w->path.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = strerror(errno);
        return TOOL_EXIT_WRITE;
    }
    w->old_mode = st.st_mode & 07777;
    w->old_owner = st.st_uid;
    w->old_group = st.st_gid;
    w->have_old = true;
    if (st.st_size == 0) // an empty file: an archive without members
        return TOOL_EXIT_OK;
    if (!old_open(std::move(fd), w->path, &w->old, error))
        return TOOL_EXIT_BAD_ARCHIVE;
    return TOOL_EXIT_OK;
}

ZipWriterPtr writer_new(const std::string &path, const WriteOptions &options, int *code,
                        std::string *error)
{
    ZipWriterPtr w(new ZipWriter());
    w->path = path;
    w->options = options;
    w->have_old = false;
    w->old_mode = 0;
    w->planned = w->up_to_date = w->written = w->files = 0;
    w->total_in = w->total_out = 0;
    w->status = TOOL_EXIT_OK;
    *code = open_old(w.get(), error);
    if (*code != TOOL_EXIT_OK)
        return nullptr;
    compressor_open(&w->compressor, &w->jobs, options.level, options.threads);
    w->compressor.password = options.password;
    return w;
}

// The central directory and the end records, after the kept members are copied. false
// on a write error (w->out.error set), or with *error when the old directory could not be
// read again.
bool write_central(ZipWriter *w, std::string *error)
{
    uint64_t cd_offset = w->out.size;
    uint64_t entries = 0;
    std::string block;
    auto spill = [&](bool last) {
        if (block.size() < (1u << 20) && !last)
            return true;
        bool ok = out_write(&w->out, block.data(), block.size());
        block.clear();
        return ok;
    };
    auto put_old = [&](uint32_t i, const unsigned char *entry) {
        if (w->old.place[i].kept) {
            old_put_central(&w->old, i, entry, &block);
        } else {
            w->central.copy(w->replaced.at(i), &block);
        }
        entries++;
        return spill(false);
    };
    if (w->old.archive.fd.valid() && !old_each_central(&w->old, put_old, error))
        return false;
    for (uint64_t place : w->added) {
        w->central.copy(place, &block);
        entries++;
        if (!spill(false))
            return false;
    }
    pkzip_put_end(entries, cd_offset, w->out.size + block.size() - cd_offset, w->old.comment,
                  &block);
    return spill(true);
}

} // namespace

ZipWriterPtr pkzip_writer_open(const std::string &path, const WriteOptions &options)
{
    install_cleanup_signals();
    int code = 0;
    std::string error;
    return writer_new(path, options, &code, &error);
}

void pkzip_writer_add(ZipWriter *w, ZipInput &in)
{
    WalkDirRef dir = std::move(in.dir); // the job's, or closed here when there is none
    std::optional<uint32_t> existing;
    if (w->have_old)
        existing = old_find(&w->old, in.member);
    if (!in.is_dir && existing && w->options.update_only) {
        bool exact = false;
        int64_t had = old_mtime(&w->old, *existing, &exact);
        // DOS times are cut to even seconds: within a second counts as not newer.
        if (in.mtime <= had + (exact ? 0 : 1)) {
            w->up_to_date++;
            return;
        }
    }
    if (in.is_dir && existing)
        return;
    w->planned++;
    Pending p{&in, SIZE_MAX, existing};
    if (!in.is_dir && !in.is_link) {
        CompressJob job{};
        job.host_path = in.host_path.c_str();
        job.dir = std::move(dir);
        job.name = in.host_path.c_str() + in.name_at;
        job.follow = in.follow;
        job.size = in.size;
        job.sized = in.stated;
        job.streamed = in.stated && in.size > ZIP_STREAM_THRESHOLD;
        job.state = JobState::pending;
        p.streamed = job.streamed;
        p.job = compressor_push(&w->compressor, std::move(job));
    }
    w->queue.push_back(p);
    // While the walk goes on it comes first: the workers must not run out of files to
    // take. The members are written once their results fill a part of the budget, or
    // when no file is waited for (a directory or a link at the front).
    if (w->queue.front().job == SIZE_MAX ||
        compressor_results_held(&w->compressor) >= ZIP_WRITE_DURING_WALK)
        pump(w, false);
    // The files found wait with their directories open: past the bound, the walk waits
    // until the first of them are written.
    while (walk_dirs_open() > walk_dirs_max() && write_next(w, true)) {
    }
}

int pkzip_writer_finish(ZipWriterPtr w)
{
    compressor_all_pushed(&w->compressor);
    pump(w.get(), true);
    compressor_stop(&w->compressor);
    progress_end_percent();
    // The archive as the messages name it.
    const std::string &path = w->options.shown_name.empty() ? w->path : w->options.shown_name;
    int status = w->status;
    if (w->planned == 0) {
        progress_line("%s: nothing to add%s", path.c_str(),
                      w->up_to_date ? " (every file is up to date)" : "");
        return status;
    }
    if (w->written == 0 && !w->out.error) {
        out_abandon(&w->out); // nothing could be read: the archive stays as it was
        return status;
    }
    mode_t mode = w->have_old ? w->old_mode : atomic_new_file_mode(false);
    std::string reread;
    bool ok = ensure_started(w.get()) && old_copy_kept(&w->old, &w->out) &&
              write_central(w.get(), &reread) && out_commit(&w->out, mode);
    if (!ok) {
        int err = w->out.error ? w->out.error : errno;
        out_abandon(&w->out);
        const char *kept = w->have_old ? " (the old archive is unchanged)" : "";
        if (!w->out.error && !reread.empty()) {
            report_error("%s: %s%s", path.c_str(), reread.c_str(), kept);
            return TOOL_EXIT_BAD_ARCHIVE;
        }
        report_error("%s: cannot write the archive: %s%s", path.c_str(), strerror(err), kept);
        return TOOL_EXIT_WRITE;
    }
    if (w->old.comment_dropped)
        report_error("%s: warning: the archive comment is not kept (it holds what reads as an "
                     "end record)",
                     path.c_str());
    // The archive holds what was read, with matching CRC and sizes; say which files
    // were not the same from start to end.
    for (const char *host_path : w->changed) {
        report_error("%s: changed while it was being read (archived as read)", host_path);
        status = exit_worse(status, TOOL_EXIT_WARNING);
    }
    if (progress_is_terminal()) {
        unsigned saved =
            w->total_in
                ? unsigned((w->total_in - std::min(w->total_out, w->total_in)) * 100 / w->total_in)
                : 0;
        size_t files = w->files;
        progress_line("%s: %zu file%s written, %u%% smaller%s", path.c_str(), files,
                      files == 1 ? "" : "s", saved, w->up_to_date ? ", others up to date" : "");
    }
    return status;
}

int pkzip_write_archive(const std::string &path, std::deque<ZipInput> &inputs,
                        const WriteOptions &options)
{
    install_cleanup_signals();
    int code = 0;
    std::string error;
    ZipWriterPtr w = writer_new(path, options, &code, &error);
    if (!w) {
        report_error("%s: %s",
                     options.shown_name.empty() ? path.c_str() : options.shown_name.c_str(),
                     error.c_str());
        return code;
    }
    pause_point("pkzip-collected");
    for (ZipInput &in : inputs)
        pkzip_writer_add(w.get(), in);
    return pkzip_writer_finish(std::move(w));
}
