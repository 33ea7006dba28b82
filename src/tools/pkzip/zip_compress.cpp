// The worker pool that deflates members in memory with libdeflate. See zip_compress.h.
#include "tools/pkzip/zip_compress.h"

#include "base/unique_fd.h"
#include "tools/common/pause_point.h"
#include "tools/pkzip/zip_input.h"

#include <libdeflate.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int compress_thread_count()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

// Reads the whole file, to its end whatever its size said (files in /proc say 0).
// False with *err set on failure; *overflow when it holds more than
// ZIP_STREAM_THRESHOLD past its size (it is to be streamed instead); *changed when
// its size or times differ after reading.
static bool read_file(const char *path, unsigned char **data, uint64_t *length, bool *changed,
                      bool *overflow, int *err)
{
    struct stat st;
    UniqueFd fd = input_open(path, &st, err);
    if (!fd.valid())
        return false;
    uint64_t size = uint64_t(st.st_size);
    uint64_t limit = size + ZIP_STREAM_THRESHOLD;
    // One byte more than the size, so a file that says its size right ends in the
    // second read.
    uint64_t cap = size + 1;
    if (size == 0)
        cap = 4096;
    unsigned char *buf = static_cast<unsigned char *>(malloc(cap));
    uint64_t got = 0;
    for (;;) {
        if (!buf) {
            *err = ENOMEM;
            return false;
        }
        if (got == cap) {
            if (cap >= limit) {
                *overflow = true;
                break;
            }
            cap = std::min(limit, cap * 2);
            unsigned char *grown = static_cast<unsigned char *>(realloc(buf, cap));
            if (!grown)
                free(buf);
            buf = grown;
            continue;
        }
        ssize_t n = read(fd.get(), buf + got, cap - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            free(buf);
            return false;
        }
        if (n == 0)
            break;
        got += uint64_t(n);
    }
    pause_point("pkzip-file-read");
    *changed = input_changed(fd.get(), st);
    *data = buf;
    *length = got;
    return true;
}

bool looks_compressed(const unsigned char *d, uint64_t n)
{
    auto starts = [&](const char *magic, size_t len) {
        return n >= len && memcmp(d, magic, len) == 0;
    };
    return starts("\x1f\x8b\x08", 3) // gzip
           || starts("\xfd"
                     "7zXZ\x00",
                     6) // xz
           || (starts("BZh", 3) && n >= 10 &&
               memcmp(d + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0) // bzip2
           || starts("\x28\xb5\x2f\xfd", 4)                       // zstd
           || starts("7z\xbc\xaf\x27\x1c", 6)                     // 7z
           || starts("\x04\x22\x4d\x18", 4)                       // lz4
           || starts("\x89PNG\r\n\x1a\n", 8)                      // PNG
           || starts("\xff\xd8\xff", 3);                          // JPEG
}

bool zip_store_untried(const unsigned char *head, uint64_t length, ZipLevel level)
{
    return level == ZIP_LEVEL_STORE || (level != ZIP_LEVEL_MAX && looks_compressed(head, length));
}

void compress_one(CompressJob *job, ZipLevel level, libdeflate_compressor *compressor)
{
    unsigned char *in = nullptr;
    uint64_t n = 0;
    job->error = 0;
    job->changed = false;
    job->overflow = false;
    if (!read_file(job->host_path, &in, &n, &job->changed, &job->overflow, &job->error))
        return;
    if (job->overflow) {
        // Far larger than it said: left to the writer to stream.
        free(in);
        job->data = nullptr;
        job->data_size = 0;
        return;
    }
    job->length = n;
    job->crc = libdeflate_crc32(0, in, n);
    job->stored = true;
    job->data = in;
    job->data_size = n;
    if (n == 0 || !compressor || zip_store_untried(in, n, level))
        return;
    size_t bound = libdeflate_deflate_compress_bound(compressor, n);
    unsigned char *out = static_cast<unsigned char *>(malloc(bound));
    if (!out)
        return; // short of memory: store it rather than fail
    size_t out_n = libdeflate_deflate_compress(compressor, in, n, out, bound);
    if (out_n == 0 || out_n >= n) {
        free(out);
        return;
    }
    // Give back the slack of the bound before the result waits for the writer.
    if (unsigned char *shrunk = static_cast<unsigned char *>(realloc(out, out_n)))
        out = shrunk;
    free(in);
    job->stored = false;
    job->data = out;
    job->data_size = out_n;
}

static uint64_t job_cost(const CompressJob &job)
{
    return 2 * job.size + 65536;
}

// How much a job counts toward a batch and toward waking a worker: its size, and a
// little for the opening and the hand-over that every file costs.
static uint64_t job_weight(const CompressJob &job)
{
    return job.size + 4096;
}

static bool to_take(const CompressJob &job)
{
    return job.state == JOB_PENDING && !job.streamed;
}

// Whether a job of this cost may start now. Called with the lock held.
static bool fits(const Compressor *c, uint64_t cost)
{
    return c->in_use == 0 || c->in_use + cost <= ZIP_MEMORY_BUDGET;
}

// Picks the next job for a worker, or SIZE_MAX to wait. Called with the lock held.
static size_t pick_job(Compressor *c)
{
    if (c->paused)
        return SIZE_MAX;
    std::deque<CompressJob> &jobs = *c->jobs;
    if (c->needed != SIZE_MAX && to_take(jobs[c->needed]))
        return c->needed;
    if (!fits(c, job_cost(CompressJob{})))
        return SIZE_MAX; // not even an empty file fits: no need to look through the list
    while (c->cursor < c->order.size() && jobs[c->order[c->cursor]].state != JOB_PENDING)
        c->cursor++;
    for (size_t k = c->cursor; k < c->order.size(); k++) {
        size_t i = c->order[k];
        if (jobs[i].state != JOB_PENDING)
            continue;
        if (fits(c, job_cost(jobs[i])))
            return i;
        // Too big for the budget left: a smaller one may still fit.
    }
    return SIZE_MAX;
}

// A job a worker has taken: its place in the list, and the job itself, reached through
// the pointer outside the lock (a push may move the list's index, never its jobs).
struct Taken {
    size_t index;
    CompressJob *job;
};

// Takes job first and, while they are small, the jobs after it in the list into
// *batch, charging each against the budget. Called with the lock held.
static void take_batch(Compressor *c, size_t first, std::vector<Taken> *batch)
{
    std::deque<CompressJob> &jobs = *c->jobs;
    batch->clear();
    uint64_t bytes = 0;
    for (size_t i = first;; i++) {
        CompressJob &job = jobs[i];
        job.state = JOB_RUNNING;
        job.charge = job_cost(job);
        c->in_use += job.charge;
        batch->push_back({i, &job});
        bytes += job_weight(job);
        if (i + 1 >= jobs.size() || batch->size() >= ZIP_BATCH_JOBS)
            return;
        const CompressJob &next = jobs[i + 1];
        if (!to_take(next) || bytes + job_weight(next) > ZIP_BATCH_BYTES ||
            !fits(c, job_cost(next)))
            return;
    }
}

// Encrypts the data of a job compress_one finished; a failure leaves the file out.
static void encrypt_one(CompressJob *job, const std::string &password, WinzipAesStream *aes)
{
    job->encrypted = false;
    if (job->error || job->overflow)
        return;
    if (!zip_aes_whole(aes, password, job->data, size_t(job->data_size), &job->aes, &job->error)) {
        free(job->data);
        job->data = nullptr;
        job->data_size = 0;
        return;
    }
    job->encrypted = true;
}

static void worker_main(Compressor *c)
{
    WinzipAesStream aes; // one for every member this worker encrypts
    int dlevel = zip_level_libdeflate(c->level);
    libdeflate_compressor *compressor = dlevel > 0 ? libdeflate_alloc_compressor(dlevel) : nullptr;
    std::vector<Taken> batch;
    std::unique_lock<std::mutex> guard(c->lock);
    for (;;) {
        if (c->stopping)
            break;
        size_t first = pick_job(c);
        if (first == SIZE_MAX) {
            c->idle++;
            c->changed.wait(guard);
            c->idle--;
            continue;
        }
        take_batch(c, first, &batch);
        guard.unlock();
        for (const Taken &t : batch) {
            compress_one(t.job, c->level, compressor);
            if (c->password)
                encrypt_one(t.job, *c->password, &aes);
        }
        guard.lock();
        bool needed = false;
        for (const Taken &t : batch) {
            CompressJob &job = *t.job;
            c->in_use -= job.charge;
            job.charge = job.error ? 0 : job.data_size;
            c->in_use += job.charge;
            job.state = JOB_DONE;
            needed = needed || t.index == c->needed;
        }
        if (needed)
            c->done.notify_one();
        // The results take less than was charged: a worker held back by the budget may
        // go on.
        if (c->idle > 0)
            c->changed.notify_all();
    }
    if (compressor)
        libdeflate_free_compressor(compressor);
}

static void reset(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level)
{
    c->jobs = jobs;
    c->level = level;
    c->order.clear();
    c->cursor = 0;
    c->needed = SIZE_MAX;
    c->in_use = 0;
    c->paused = false;
    c->stopping = false;
    c->open_threads = 0;
    c->listing = false;
    c->unannounced = 0;
    c->idle = 0;
    c->workers.clear();
}

// Orders the jobs not yet taken largest first. Called with the lock held or before
// the workers start.
static void sort_rest(Compressor *c)
{
    std::deque<CompressJob> *jobs = c->jobs;
    std::stable_sort(c->order.begin() + std::ptrdiff_t(c->cursor), c->order.end(),
                     [jobs](size_t a, size_t b) { return (*jobs)[a].size > (*jobs)[b].size; });
}

void compressor_start(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level, int threads)
{
    reset(c, jobs, level);
    for (size_t i = 0; i < jobs->size(); i++) {
        if (to_take((*jobs)[i]))
            c->order.push_back(i);
    }
    sort_rest(c);
    if (c->order.empty())
        return;
    int n = std::max(1, std::min<int>(threads, int(c->order.size())));
    for (int t = 0; t < n; t++)
        c->workers.emplace_back(worker_main, c);
}

void compressor_open(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level, int threads)
{
    reset(c, jobs, level);
    c->open_threads = std::max(1, threads);
    c->listing = true;
}

size_t compressor_push(Compressor *c, const CompressJob &job)
{
    std::lock_guard<std::mutex> guard(c->lock);
    c->jobs->push_back(job);
    size_t i = c->jobs->size() - 1;
    if (!to_take(job))
        return i;
    c->order.push_back(i);
    // One worker more for each job while there are fewer than asked for, as
    // compressor_start does: a lone streamed file starts none.
    if (c->workers.size() < size_t(c->open_threads)) {
        c->workers.emplace_back(worker_main, c);
        return i;
    }
    // Small files come faster from the walk than a sleeping worker wakes: it is woken
    // for a batch (a busy worker takes the jobs anyway), and never when the budget is
    // full, where it would only look through the list again.
    c->unannounced += job_weight(job);
    if (c->unannounced >= ZIP_WAKE_BATCH && fits(c, job_cost(job))) {
        c->unannounced = 0;
        c->changed.notify_one();
    }
    return i;
}

void compressor_all_pushed(Compressor *c)
{
    std::lock_guard<std::mutex> guard(c->lock);
    c->listing = false;
    sort_rest(c);
    c->changed.notify_all();
}

CompressJob *compressor_wait(Compressor *c, size_t i)
{
    std::unique_lock<std::mutex> guard(c->lock);
    CompressJob &job = (*c->jobs)[i];
    if (job.state == JOB_PENDING || job.state == JOB_RUNNING) {
        c->needed = i;
        c->changed.notify_all();
        while (job.state == JOB_PENDING || job.state == JOB_RUNNING)
            c->done.wait(guard);
        c->needed = SIZE_MAX;
    }
    return &job;
}

CompressJob *compressor_poll(Compressor *c, size_t i)
{
    std::lock_guard<std::mutex> guard(c->lock);
    CompressJob &job = (*c->jobs)[i];
    if (job.state == JOB_PENDING || job.state == JOB_RUNNING) {
        if (c->needed != i && job.state == JOB_PENDING) {
            c->needed = i;
            if (c->idle > 0)
                c->changed.notify_one();
        }
        return nullptr;
    }
    if (c->needed == i)
        c->needed = SIZE_MAX;
    return &job;
}

void compressor_release(Compressor *c, size_t i)
{
    std::lock_guard<std::mutex> guard(c->lock);
    CompressJob &job = (*c->jobs)[i];
    if (job.state != JOB_DONE)
        return;
    free(job.data);
    job.data = nullptr;
    c->in_use -= job.charge;
    job.charge = 0;
    job.state = JOB_RELEASED;
    c->changed.notify_all();
}

void compressor_pause(Compressor *c, bool paused)
{
    std::lock_guard<std::mutex> guard(c->lock);
    c->paused = paused;
    c->changed.notify_all();
}

void compressor_stop(Compressor *c)
{
    if (c->jobs == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(c->lock);
        c->stopping = true;
        c->changed.notify_all();
    }
    for (std::thread &t : c->workers)
        t.join();
    c->workers.clear();
    for (CompressJob &job : *c->jobs) {
        if (job.state == JOB_DONE) {
            free(job.data);
            job.data = nullptr;
            job.state = JOB_RELEASED;
        }
    }
}
