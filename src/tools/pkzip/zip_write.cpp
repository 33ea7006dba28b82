// The add/update driver: libzip entries whose data comes from the compressor pool or a
// piece stream, added one by one (the pool may already work on the first while the
// rest are still being found), one zip_close that writes everything, and a retry
// without the files that could not be read at that moment.
#include "tools/pkzip/zip_write.h"

#include "platform/unique_fd.h"
#include "tools/common/messages_report.h"
#include "tools/common/pause_point.h"
#include "tools/common/progress_terminal.h"
#include "tools/pkzip/zip_archive_file.h"
#include "tools/pkzip/zip_compress.h"
#include "tools/pkzip/zip_stream.h"
#include "tools/pkzip/zip_time.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

namespace
{

// libzip's objects, owned until libzip takes them over (release) or let go of here.
struct ZipDiscard {
    void operator()(zip_t *za) const { zip_discard(za); }
};
struct ZipSourceFree {
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;

struct WriteContext {
    zip_t *za;
    Compressor compressor;
    std::deque<CompressJob> jobs;
    ZipLevel level;
    int threads;
    int attempt;                // zip_close attempts so far
    std::vector<size_t> failed; // jobs whose file could not be read in this attempt
    std::vector<int> failed_errno;
    std::vector<size_t> changed;  // jobs whose file changed while it was read
    uint64_t total_in, total_out; // for the summary
    size_t written;
};

// The source of one member's data.
struct MemberSource {
    WriteContext *ctx;
    size_t job;         // index into ctx->jobs
    zip_uint64_t index; // the entry in the archive
    const ZipInput *input;
    bool replacing;
    int attempt; // the attempt the fields below belong to
    bool ready;  // first STAT done: data known
    bool stored;
    uint64_t length, comp_size;
    uint32_t crc;
    bool crc_known;
    // Data in memory (a compressed job) or a piece stream.
    CompressJob *data_job;
    uint64_t pos;
    bool failed; // reading failed in this attempt
    PieceStream *stream;
    zip_error_t error;
};

void reset_for_attempt(MemberSource *m)
{
    if (m->attempt == m->ctx->attempt)
        return;
    m->attempt = m->ctx->attempt;
    m->ready = false;
    m->data_job = nullptr;
    m->pos = 0;
    m->failed = false;
    if (m->stream) {
        piece_stream_close(m->stream);
        m->stream = nullptr;
    }
}

zip_int64_t member_fail(MemberSource *m, int err)
{
    m->failed = true;
    m->ctx->failed.push_back(m->job);
    m->ctx->failed_errno.push_back(err);
    zip_error_set(&m->error, ZIP_ER_READ, err);
    return -1;
}

// First STAT: get the data ready (wait for the job, or open the stream) and tell
// libzip which method the bytes are in.
zip_int64_t member_prepare(MemberSource *m)
{
    WriteContext *ctx = m->ctx;
    CompressJob &job = ctx->jobs[m->job];
    CompressJob *done = job.streamed ? nullptr : compressor_wait(&ctx->compressor, m->job);
    if (done && done->error)
        return member_fail(m, done->error);
    if (!done || done->overflow) {
        int err = 0;
        bool stored = false;
        m->stream =
            piece_stream_open(job.host_path.c_str(), ctx->level, ctx->threads, &stored, &err);
        if (!m->stream)
            return member_fail(m, err);
        m->stored = stored;
        m->length = piece_stream_size(m->stream);
        m->crc_known = false;
    } else {
        m->data_job = done;
        m->stored = done->stored;
        m->length = done->length;
        m->comp_size = done->data_size;
        m->crc = done->crc;
        m->crc_known = true;
    }
    // The entry's method must match the bytes we hand over, or libzip recompresses
    // them. Setting it here, from the entry's first STAT, is safe: zip_close reads the
    // method only after this call, and the entry's change record already exists.
    zip_set_file_compression(ctx->za, m->index, m->stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    m->ready = true;
    return 0;
}

void member_done(MemberSource *m)
{
    WriteContext *ctx = m->ctx;
    uint64_t out = m->stream && !m->stored ? m->pos : m->stored ? m->length : m->comp_size;
    ctx->total_in += m->length;
    ctx->total_out += out;
    ctx->written++;
    const char *verb = m->replacing ? "updating" : "adding";
    if (m->stored) {
        progress_line("  %s: %s (stored)", verb, m->input->member.c_str());
    } else {
        unsigned saved =
            m->length ? unsigned((m->length - std::min(out, m->length)) * 100 / m->length) : 0;
        progress_line("  %s: %s (deflated %u%%)", verb, m->input->member.c_str(), saved);
    }
}

zip_int64_t member_callback(void *ud, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    MemberSource *m = static_cast<MemberSource *>(ud);
    WriteContext *ctx = m->ctx;
    switch (cmd) {
    case ZIP_SOURCE_STAT: {
        reset_for_attempt(m);
        zip_stat_t *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m->error);
        if (!st)
            return -1;
        if (!m->ready && member_prepare(m) < 0)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
        st->size = m->length;
        st->mtime = time_t(m->input->mtime);
        st->comp_method = m->stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (!m->stream) {
            st->valid |= ZIP_STAT_COMP_SIZE;
            st->comp_size = m->comp_size;
        }
        if (m->crc_known) {
            st->valid |= ZIP_STAT_CRC;
            st->crc = m->crc;
        }
        return sizeof *st;
    }
    case ZIP_SOURCE_OPEN:
        reset_for_attempt(m);
        if (!m->ready && member_prepare(m) < 0)
            return -1;
        m->pos = 0;
        if (m->stream)
            compressor_pause(&ctx->compressor, true);
        return 0;
    case ZIP_SOURCE_READ: {
        if (m->stream) {
            if (m->pos > 0)
                pause_point("pkzip-writing");
            int err = 0;
            int64_t n = piece_stream_read(m->stream, data, length, &err);
            if (n < 0)
                return member_fail(m, err);
            m->pos += uint64_t(n);
            progress_percent(m->input->member.c_str(), piece_stream_length(m->stream), m->length);
            return n;
        }
        uint64_t left = m->data_job->data_size - m->pos;
        uint64_t n = std::min<uint64_t>(left, length);
        memcpy(data, m->data_job->data + m->pos, n);
        m->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        if (m->stream) {
            // What was really read: a file that shrank is taken as it was read.
            m->length = piece_stream_length(m->stream);
            m->crc = piece_stream_crc(m->stream);
            m->crc_known = true;
            compressor_pause(&ctx->compressor, false);
        }
        if (!m->failed) {
            member_done(m);
            if (m->stream ? piece_stream_changed(m->stream) : m->data_job->changed)
                ctx->changed.push_back(m->job);
        }
        if (m->stream) {
            piece_stream_close(m->stream);
            m->stream = nullptr;
        } else {
            m->data_job = nullptr;
        }
        compressor_release(&ctx->compressor, m->job);
        return 0;
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        zip_file_attributes_t *a =
            ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &m->error);
        if (!a)
            return -1;
        if (!m->stored) {
            a->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            a->general_purpose_bit_flags = zip_uint16_t(zip_level_flag_bits(ctx->level));
            a->general_purpose_bit_mask = 0x0006;
        }
        return 0;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m->error, data, length);
    case ZIP_SOURCE_FREE:
        if (m->stream)
            piece_stream_close(m->stream);
        zip_error_fini(&m->error);
        delete m;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

bool valid_utf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + size_t(more) >= s.size() + (more == 0))
            return false;
        for (int k = 1; k <= more; k++) {
            if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        }
        i += size_t(more) + 1;
    }
    return true;
}

// UTF-8 names are flagged so. libzip refuses the flag on a name with a control byte
// other than tab, CR and LF: such a name, like one that is no UTF-8, is stored as its
// bytes without the flag (the member is marked as made on Unix, so readers take the
// bytes as they are).
zip_flags_t name_flags(const std::string &name)
{
    for (unsigned char c : name) {
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return ZIP_FL_ENC_RAW;
    }
    return valid_utf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
}

// The member stored under name, or -1. A host name that is not UTF-8 is stored as its
// bytes, which libzip reads back as code page 437 (its name table holds the converted
// names): such a name is looked up among the stored bytes, indexed on first need.
zip_int64_t locate_member(zip_t *za, const std::string &name,
                          std::unordered_map<std::string, zip_int64_t> *raw_names)
{
    zip_int64_t at = zip_name_locate(za, name.c_str(), 0);
    if (at >= 0 || valid_utf8(name))
        return at;
    if (raw_names->empty()) {
        zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; i++) {
            const char *raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
            if (raw != nullptr)
                raw_names->emplace(raw, i);
        }
    }
    auto found = raw_names->find(name);
    return found != raw_names->end() ? found->second : -1;
}

// Unix mode and modification time on a member.
void set_member_metadata(zip_t *za, zip_uint64_t index, const ZipInput &in)
{
    zip_uint32_t external = zip_uint32_t(in.mode & 0xFFFF) << 16;
    if (in.is_dir)
        external |= 0x10; // the DOS directory bit, for readers that look only at it
    zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, external);
    zip_file_set_mtime(za, index, time_t(in.mtime), 0);
    set_member_timestamp(za, index, in.mtime);
}

const char *zip_message(zip_t *za)
{
    return zip_error_strerror(zip_get_error(za));
}

// Opens the archive at path; null with *code set when it cannot be (and why reported
// when report is set).
ZipHandle open_archive(const std::string &path, bool report, int *code)
{
    zip_error_t error;
    zip_error_init(&error);
    ZipSourceHandle src(archive_file_source(path.c_str(), &error));
    if (!src) {
        if (report)
            report_error("%s: %s", path.c_str(), zip_error_strerror(&error));
        zip_error_fini(&error);
        *code = TOOL_EXIT_WRITE;
        return nullptr;
    }
    ZipHandle za(zip_open_from_source(src.get(), ZIP_CREATE, &error));
    if (!za) {
        int zcode = zip_error_code_zip(&error);
        if (report)
            report_error("%s: %s", path.c_str(), zip_error_strerror(&error));
        zip_error_fini(&error);
        bool not_zip = zcode == ZIP_ER_NOZIP || zcode == ZIP_ER_INCONS || zcode == ZIP_ER_READ;
        *code = not_zip ? TOOL_EXIT_BAD_ARCHIVE : TOOL_EXIT_WRITE;
        return nullptr;
    }
    src.release(); // the archive owns it now
    zip_error_fini(&error);
    return za;
}

} // namespace

struct ZipWriter {
    std::string path;
    WriteOptions options;
    // The context before the archive: the archive, discarded first, closes and frees
    // member sources that point into the context.
    std::unique_ptr<WriteContext> ctx;
    ZipHandle za; // null once zip_close has written it
    bool overlap; // the workers run while inputs are added
    std::unordered_map<std::string, zip_int64_t> raw_names;
    std::vector<zip_int64_t> job_entry; // archive index of each job
    std::vector<bool> job_replacing;    // the job replaces an old member
    size_t planned;                     // inputs that became entries (or tried to)
    size_t up_to_date;                  // -u: members left as they were
    bool out_of_memory;
    int status;
};

void ZipWriterFree::operator()(ZipWriter *w) const
{
    compressor_stop(&w->ctx->compressor);
    delete w; // the archive (unless written) is discarded, then the context freed
}

namespace
{

ZipWriterPtr writer_new(const std::string &path, const WriteOptions &options, ZipHandle za,
                        bool overlap)
{
    ZipWriterPtr w(new ZipWriter());
    w->path = path;
    w->options = options;
    w->ctx = std::make_unique<WriteContext>();
    w->ctx->za = za.get();
    w->za = std::move(za);
    w->ctx->level = options.level;
    w->ctx->threads = options.threads;
    w->ctx->attempt = 0;
    w->ctx->total_in = w->ctx->total_out = 0;
    w->ctx->written = 0;
    w->overlap = overlap;
    w->planned = 0;
    w->up_to_date = 0;
    w->out_of_memory = false;
    w->status = TOOL_EXIT_OK;
    if (overlap)
        compressor_open(&w->ctx->compressor, &w->ctx->jobs, options.level, options.threads);
    return w;
}

} // namespace

ZipWriterPtr zip_writer_open(const std::string &path, const WriteOptions &options)
{
    archive_file_install_signal_handlers();
    int code = 0;
    ZipHandle za = open_archive(path, false, &code);
    if (!za)
        return nullptr;
    return writer_new(path, options, std::move(za), true);
}

void zip_writer_add(ZipWriter *w, const ZipInput &in)
{
    if (w->out_of_memory)
        return;
    zip_t *za = w->za.get();
    WriteContext *ctx = w->ctx.get();
    zip_int64_t existing = locate_member(za, in.member, &w->raw_names);
    if (!in.is_dir && existing >= 0 && w->options.update_only) {
        bool exact = false;
        int64_t had = member_mtime(za, zip_uint64_t(existing), &exact);
        // DOS times are cut to even seconds: within a second counts as not newer.
        if (in.mtime <= had + (exact ? 0 : 1)) {
            w->up_to_date++;
            return;
        }
    }
    if (in.is_dir && existing >= 0)
        return;
    w->planned++;

    zip_int64_t index;
    if (in.is_dir) {
        index = zip_dir_add(za, in.member.c_str(), name_flags(in.member));
    } else if (in.is_link) {
        // A symbolic link: its target is the member's data, stored.
        ZipSourceHandle ls(zip_source_buffer(za, in.link_target.data(), in.link_target.size(), 0));
        index = -1;
        if (ls && existing >= 0)
            index = zip_file_replace(za, zip_uint64_t(existing), ls.get(), 0) == 0 ? existing : -1;
        else if (ls)
            index = zip_file_add(za, in.member.c_str(), ls.get(), name_flags(in.member));
        if (index >= 0) {
            ls.release(); // the archive's entry owns it
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
    } else {
        // Only this thread appends jobs: the size is the index the job gets below.
        size_t job = ctx->jobs.size();
        auto member = std::make_unique<MemberSource>();
        member->ctx = ctx;
        member->job = job;
        member->input = &in;
        member->replacing = existing >= 0;
        member->attempt = -1;
        zip_error_init(&member->error);
        ZipSourceHandle ms(zip_source_function_create(member_callback, member.get(), nullptr));
        if (!ms) {
            report_error("out of memory");
            w->out_of_memory = true;
            return;
        }
        // The source owns the member from here: its ZIP_SOURCE_FREE deletes it.
        MemberSource *m = member.release();
        if (existing >= 0)
            index = zip_file_replace(za, zip_uint64_t(existing), ms.get(), 0) == 0 ? existing : -1;
        else
            index = zip_file_add(za, in.member.c_str(), ms.get(), name_flags(in.member));
        if (index >= 0) {
            ms.release(); // the archive's entry owns it
            m->index = zip_uint64_t(index);
        }
        CompressJob cj{};
        cj.host_path = in.host_path;
        cj.size = in.size;
        cj.streamed = in.size > ZIP_STREAM_THRESHOLD;
        cj.state = index < 0 ? JOB_SKIPPED : JOB_PENDING;
        if (w->overlap)
            compressor_push(&ctx->compressor, cj);
        else
            ctx->jobs.push_back(cj);
        w->job_entry.push_back(index);
        w->job_replacing.push_back(existing >= 0);
    }
    if (index < 0) {
        report_error("%s: %s", in.member.c_str(), zip_message(za));
        w->status = exit_worse(w->status, TOOL_EXIT_WARNING);
        return;
    }
    set_member_metadata(za, zip_uint64_t(index), in);
}

int zip_writer_finish(ZipWriterPtr w)
{
    if (w->out_of_memory)
        return TOOL_EXIT_MEMORY;
    zip_t *za = w->za.get();
    WriteContext *ctx = w->ctx.get();
    // The archive as the messages name it.
    const std::string &path = w->options.shown_name.empty() ? w->path : w->options.shown_name;
    int status = w->status;
    if (w->planned == 0) {
        progress_line("%s: nothing to add%s", path.c_str(),
                      w->up_to_date ? " (every file is up to date)" : "");
        return status;
    }

    // Write; when a file could not be read at that moment, leave it out and write again.
    pause_point("pkzip-collected");
    for (;;) {
        ctx->failed.clear();
        ctx->failed_errno.clear();
        ctx->changed.clear();
        ctx->total_in = ctx->total_out = 0;
        ctx->written = 0;
        if (ctx->attempt == 0 && w->overlap) {
            compressor_all_pushed(&ctx->compressor); // the workers are at it already
        } else {
            for (CompressJob &j : ctx->jobs) {
                if (j.state != JOB_SKIPPED)
                    j.state = JOB_PENDING;
            }
            compressor_start(&ctx->compressor, &ctx->jobs, ctx->level, ctx->threads);
        }
        int rc = zip_close(za);
        compressor_stop(&ctx->compressor);
        progress_end_percent();
        if (rc == 0) {
            w->za.release(); // written and freed by zip_close
            break;
        }
        if (ctx->failed.empty()) {
            report_error("%s: cannot write the archive: %s (the old archive is unchanged)",
                         path.c_str(), zip_message(za));
            return TOOL_EXIT_WRITE;
        }
        auto leave_out = [&](size_t j, int err) {
            if (ctx->jobs[j].state == JOB_SKIPPED)
                return;
            report_errno(ctx->jobs[j].host_path.c_str(), err);
            ctx->jobs[j].state = JOB_SKIPPED;
            // Back to the old member when one was being replaced, else no entry at all.
            zip_uint64_t index = zip_uint64_t(w->job_entry[j]);
            if (w->job_replacing[j])
                zip_unchange(za, index);
            else
                zip_delete(za, index);
        };
        for (size_t k = 0; k < ctx->failed.size(); k++)
            leave_out(ctx->failed[k], ctx->failed_errno[k]);
        // An attempt stops at the first file it cannot read: leave out every file that
        // cannot be opened now, so files gone in a burst cost one more attempt, not one each.
        for (size_t j = 0; j < ctx->jobs.size(); j++) {
            if (ctx->jobs[j].state == JOB_SKIPPED)
                continue;
            UniqueFd probe(open(ctx->jobs[j].host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (!probe.valid())
                leave_out(j, errno);
        }
        status = exit_worse(status, TOOL_EXIT_WARNING);
        ctx->attempt++;
    }

    // The archive holds what was read, with matching CRC and sizes; say which files
    // were not the same from start to end.
    for (size_t j : ctx->changed) {
        report_error("%s: changed while it was being read (archived as read)",
                     ctx->jobs[j].host_path.c_str());
        status = exit_worse(status, TOOL_EXIT_WARNING);
    }
    if (progress_is_terminal()) {
        unsigned saved = ctx->total_in
                             ? unsigned((ctx->total_in - std::min(ctx->total_out, ctx->total_in)) *
                                        100 / ctx->total_in)
                             : 0;
        progress_line("%s: %zu file%s written, %u%% smaller%s", path.c_str(), ctx->written,
                      ctx->written == 1 ? "" : "s", saved,
                      w->up_to_date ? ", others up to date" : "");
    }
    return status;
}

int zip_write_archive(const std::string &path, const std::deque<ZipInput> &inputs,
                      const WriteOptions &options)
{
    archive_file_install_signal_handlers();
    int code = 0;
    ZipHandle za = open_archive(path, true, &code);
    if (!za)
        return code;
    ZipWriterPtr w = writer_new(path, options, std::move(za), false);
    for (const ZipInput &in : inputs)
        zip_writer_add(w.get(), in);
    return zip_writer_finish(std::move(w));
}
