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
#include <utility>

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

// Reads the opened file to its end, whatever its size said (files in /proc say 0).
// False with *err set on failure; *overflow when it holds more than
// ZIP_STREAM_THRESHOLD past its size (it is to be streamed instead); *changed when
// its size or times differ after reading.
static bool read_file(int fd, const struct stat &st, MallocBytes *data, uint64_t *length,
                      bool *changed, bool *overflow, int *err)
{
    uint64_t size = uint64_t(st.st_size);
    uint64_t limit = size + ZIP_STREAM_THRESHOLD;
    // One byte more than the size: a file that holds what it says comes short of it in
    // one read, which for a regular file is its end.
    uint64_t cap = size + 1;
    if (size == 0)
        cap = 4096;
    MallocBytes buf(static_cast<unsigned char *>(malloc(cap)));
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
            unsigned char *grown = static_cast<unsigned char *>(realloc(buf.get(), cap));
            if (grown)
                (void)buf.release(); // moved into grown
            buf.reset(grown);
            continue;
        }
        ssize_t n = input_read(fd, buf.get() + got, cap - got);
        if (n < 0) {
            *err = errno;
            return false;
        }
        if (n == 0)
            break;
        got += uint64_t(n);
        if (size > 0 && got == size && got < cap)
            break; // short at the size it said: the end, without asking again
    }
    pause_point("pkzip-file-read");
    *changed = input_changed(fd, st);
    *data = std::move(buf);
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

bool pkzip_store_untried(const unsigned char *head, uint64_t length, ZipLevel level)
{
    return level == ZipLevel::store || (level != ZipLevel::max && looks_compressed(head, length));
}

bool compress_open(CompressJob *job, UniqueFd *fd, struct stat *st)
{
    job->fault = InputFault{};
    InputPlace place{job->dir ? job->dir->fd.get() : AT_FDCWD, job->name, job->follow};
    *fd = input_open(place, st, &job->fault);
    if (!fd->valid())
        return false;
    job->mode = uint32_t(st->st_mode);
    job->mtime = int64_t(st->st_mtime);
    job->dev = st->st_dev;
    job->ino = st->st_ino;
    return true;
}

void compress_opened(CompressJob *job, int fd, const struct stat &st, ZipLevel level,
                     libdeflate_compressor *compressor)
{
    job->changed = false;
    job->overflow = uint64_t(st.st_size) > ZIP_STREAM_THRESHOLD;
    job->data.reset();
    job->data_size = 0;
    MallocBytes read;
    uint64_t n = 0;
    if (job->overflow ||
        !read_file(fd, st, &read, &n, &job->changed, &job->overflow, &job->fault.err) ||
        job->overflow)
        return; // an error, or far larger than memory holds: left to the writer to stream
    const unsigned char *in = read.get();
    job->length = n;
    job->crc = libdeflate_crc32(0, in, n);
    job->stored = true;
    job->data = std::move(read);
    job->data_size = n;
    if (n == 0 || !compressor || pkzip_store_untried(in, n, level))
        return;
    size_t bound = libdeflate_deflate_compress_bound(compressor, n);
    MallocBytes out(static_cast<unsigned char *>(malloc(bound)));
    if (!out)
        return; // short of memory: store it rather than fail
    size_t out_n = libdeflate_deflate_compress(compressor, in, n, out.get(), bound);
    if (out_n == 0 || out_n >= n)
        return;
    // Give back the slack of the bound before the result waits for the writer.
    if (unsigned char *shrunk = static_cast<unsigned char *>(realloc(out.get(), out_n))) {
        (void)out.release(); // moved into shrunk
        out.reset(shrunk);
    }
    job->stored = false;
    job->data = std::move(out); // the file's bytes go
    job->data_size = out_n;
}

// What a file of this size may take in memory while it is compressed.
static uint64_t cost_of(uint64_t size)
{
    return 2 * size + 65536;
}

// A file not yet opened counts as one of this size until a worker opens it; one that
// turns out larger is charged again then (one lock more for each larger file).
constexpr uint64_t UNSIZED_GUESS = 16u << 10;
// Jobs a worker held back by the budget looks through for one that fits.
constexpr size_t PICK_LOOK_AHEAD = 1024;

static uint64_t job_cost(const CompressJob &job)
{
    return cost_of(job.sized ? job.size : UNSIZED_GUESS);
}

// How much a job counts toward a batch and toward waking a worker: its size, and a
// little for the opening and the hand-over that every file costs.
static uint64_t job_weight(const CompressJob &job)
{
    return job.size + 4096;
}

static bool to_take(const CompressJob &job)
{
    return job.state == JobState::pending && !job.streamed;
}

// Whether a job of this cost may start now.
static bool fits(const Compressor *c, uint64_t cost) REQUIRES(c->lock)
{
    return c->in_use == 0 || c->in_use + cost <= ZIP_MEMORY_BUDGET;
}

// Picks the next job for a worker, or SIZE_MAX to wait: *short_of_room when there are
// jobs to take but none fits the budget.
static size_t pick_job(Compressor *c, bool *short_of_room) REQUIRES(c->lock)
{
    *short_of_room = false;
    if (c->paused)
        return SIZE_MAX;
    std::deque<CompressJob> &jobs = *c->jobs;
    if (c->needed != SIZE_MAX && to_take(jobs[c->needed]))
        return c->needed;
    while (!c->again.empty() && jobs[c->again.top()].state != JobState::pending)
        c->again.pop();
    while (c->cursor < c->order.size() && jobs[c->order[c->cursor]].state != JobState::pending)
        c->cursor++;
    if (c->again.empty() && c->cursor == c->order.size())
        return SIZE_MAX;
    *short_of_room = true;
    if (!fits(c, cost_of(0)))
        return SIZE_MAX; // not even an empty file fits: no need to look through the list
    if (!c->again.empty() && fits(c, job_cost(jobs[c->again.top()])))
        return c->again.top();
    // Too big for the budget left: a smaller one may still fit, among the next few (the
    // list may be long: the files of a whole tree, most of one guessed cost).
    uint64_t too_big = UINT64_MAX;
    size_t looked = 0;
    for (size_t k = c->cursor; k < c->order.size() && looked < PICK_LOOK_AHEAD; k++) {
        size_t i = c->order[k];
        if (jobs[i].state != JobState::pending)
            continue;
        looked++;
        uint64_t cost = job_cost(jobs[i]);
        if (cost >= too_big)
            continue;
        if (fits(c, cost))
            return i;
        too_big = cost;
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
// *batch, charging each against the budget.
static void take_batch(Compressor *c, size_t first, std::vector<Taken> *batch) REQUIRES(c->lock)
{
    std::deque<CompressJob> &jobs = *c->jobs;
    batch->clear();
    uint64_t bytes = 0;
    for (size_t i = first;; i++) {
        CompressJob &job = jobs[i];
        job.state = JobState::running;
        job.charge = job_cost(job);
        c->in_use += job.charge;
        batch->push_back({i, &job});
        bytes += job_weight(job);
        // A job given back came from a batch its files outgrew: the ones after it are
        // likely as large, and go one to a worker.
        if (job.given_back || i + 1 >= jobs.size() || batch->size() >= ZIP_BATCH_JOBS)
            return;
        const CompressJob &next = jobs[i + 1];
        if (!to_take(next) || next.given_back || bytes + job_weight(next) > ZIP_BATCH_BYTES ||
            !fits(c, job_cost(next)))
            return;
    }
}

static bool job_failed(const CompressJob &job)
{
    return job.fault.err != 0 || job.fault.became != 0;
}

// Encrypts the data of a job compress_opened finished; a failure leaves the file out.
static void encrypt_one(CompressJob *job, const std::string &password, WinzipAesStream *aes)
{
    job->encrypted = false;
    if (job_failed(*job) || job->overflow)
        return;
    if (!pkzip_aes_whole(aes, password, job->data.get(), size_t(job->data_size), &job->aes,
                         &job->fault.err)) {
        job->data.reset();
        job->data_size = 0;
        return;
    }
    job->encrypted = true;
}

// A file larger than its guess (it was not sized when taken) is charged for its size,
// or put back, sized, when that does not fit now. false when it went back.
static bool charge_opened(Compressor *c, const Taken &t, uint64_t size)
{
    MutexLock guard(c->lock);
    CompressJob &job = *t.job;
    uint64_t cost = cost_of(size);
    c->in_use -= job.charge;
    job.charge = 0;
    if (t.index == c->needed || fits(c, cost)) {
        job.charge = cost;
        c->in_use += cost;
        return true;
    }
    job.size = size;
    job.sized = true;
    job.state = JobState::pending;
    c->again.push(t.index);
    if (c->held_back > 0)
        c->room.notify_all(); // its guess is free again
    return false;
}

// Opens, reads, compresses and encrypts the file of one job taken; false when it went
// back to the list for want of room.
static bool run_job(Compressor *c, const Taken &t, libdeflate_compressor *compressor,
                    WinzipAesStream *aes, uint64_t *size_opened)
{
    CompressJob *job = t.job;
    UniqueFd fd;
    struct stat st;
    *size_opened = 0;
    if (compress_open(job, &fd, &st)) {
        uint64_t size = uint64_t(st.st_size);
        *size_opened = size;
        if (size <= ZIP_STREAM_THRESHOLD && cost_of(size) > job->charge &&
            !charge_opened(c, t, size))
            return false;
        compress_opened(job, fd.get(), st, c->level, compressor);
        if (c->password)
            encrypt_one(job, *c->password, aes);
    }
    if (!job->overflow)
        job->dir.reset(); // open no more: the directory may close
    return true;
}

static void worker_main(Compressor *c)
{
    WinzipAesStream aes; // one for every member this worker encrypts
    int dlevel = pkzip_level_libdeflate(c->level);
    libdeflate_compressor *compressor = dlevel > 0 ? libdeflate_alloc_compressor(dlevel) : nullptr;
    std::vector<Taken> batch;
    MutexLock guard(c->lock);
    for (;;) {
        if (c->stopping)
            break;
        bool short_of_room;
        size_t first = pick_job(c, &short_of_room);
        if (first == SIZE_MAX) {
            if (short_of_room) {
                c->held_back++;
                c->room.wait(guard.unique());
                c->held_back--;
            } else {
                c->idle++;
                c->changed.wait(guard.unique());
                c->idle--;
            }
            continue;
        }
        take_batch(c, first, &batch);
        guard.unlock();
        // The batch was taken by the sizes known; where the files opened turn out to
        // hold more than a batch, the rest goes back for the other workers.
        size_t ran = 0;
        uint64_t bytes = 0;
        for (; ran < batch.size() && (ran == 0 || bytes <= ZIP_BATCH_BYTES); ran++) {
            Taken &t = batch[ran];
            uint64_t size = 0;
            if (!run_job(c, t, compressor, &aes, &size))
                t.job = nullptr; // back in the list
            bytes += size + 4096;
        }
        guard.lock();
        bool gave_back = ran < batch.size();
        for (size_t k = batch.size(); k-- > ran;) {
            CompressJob &job = *batch[k].job;
            c->in_use -= job.charge;
            job.charge = 0;
            job.state = JobState::pending;
            job.given_back = true;
            c->again.push(batch[k].index);
        }
        batch.resize(ran);
        if (gave_back && c->idle > 0)
            c->changed.notify_all();
        bool needed = false;
        uint64_t results = 0;
        for (const Taken &t : batch) {
            if (!t.job)
                continue;
            CompressJob &job = *t.job;
            c->in_use -= job.charge;
            job.charge = job_failed(job) ? 0 : job.data_size;
            c->in_use += job.charge;
            results += job.charge;
            job.state = JobState::done;
            needed = needed || t.index == c->needed;
        }
        c->results_held.fetch_add(results, std::memory_order_relaxed);
        c->batches_done.fetch_add(1, std::memory_order_release);
        if (needed)
            c->done.notify_one();
        // The results take less than was charged: a worker held back by the budget may
        // go on.
        if (c->held_back > 0)
            c->room.notify_all();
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
    c->again = {};
    c->needed = SIZE_MAX;
    c->in_use = 0;
    c->paused = false;
    c->stopping = false;
    c->open_threads = 0;
    c->listing = false;
    c->incoming.clear();
    c->incoming_weight = 0;
    c->released.clear();
    c->released_bytes = 0;
    c->polled = SIZE_MAX;
    c->polled_finished = 0;
    c->idle = 0;
    c->held_back = 0;
    c->workers.clear();
}

// Orders the jobs not yet taken largest first.
static void sort_rest(Compressor *c) REQUIRES(c->lock)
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
    {
        MutexLock guard(c->lock); // no worker yet: for the lock rule's sake
        sort_rest(c);
    }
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

// Hands the jobs pushed since the last time to the workers, and gives back the budget
// of the members written since then.
static void publish(Compressor *c) REQUIRES(c->lock)
{
    bool freed = !c->released.empty();
    for (size_t i : c->released) {
        CompressJob &job = (*c->jobs)[i];
        c->in_use -= job.charge;
        c->results_held.fetch_sub(job.charge, std::memory_order_relaxed);
        job.charge = 0;
        job.state = JobState::released;
    }
    c->released.clear();
    c->released_bytes = 0;
    size_t fresh = 0;
    for (CompressJob &pushed : c->incoming) {
        c->jobs->push_back(std::move(pushed));
        if (to_take(c->jobs->back())) {
            c->order.push_back(c->jobs->size() - 1);
            fresh++;
        }
    }
    c->incoming.clear();
    c->incoming_weight = 0;
    if (c->stopping)
        return;
    // One worker more for each job while there are fewer than asked for, as
    // compressor_start does: a lone streamed file starts none.
    for (; fresh > 0 && c->workers.size() < size_t(c->open_threads); fresh--)
        c->workers.emplace_back(worker_main, c);
    // A batch's worth came: one waiting worker takes it (a busy one would anyway), unless
    // the budget is full, where it would only look through the list again.
    if (fresh > 0 && c->idle > 0 && fits(c, cost_of(0)))
        c->changed.notify_one();
    if (freed && c->held_back > 0)
        c->room.notify_all();
}

size_t compressor_push(Compressor *c, CompressJob pushed)
{
    // Only this thread adds to the list: its size is read without the lock.
    size_t i = c->jobs->size() + c->incoming.size();
    bool take = to_take(pushed);
    if (take)
        c->incoming_weight += job_weight(pushed);
    c->incoming.push_back(std::move(pushed));
    // Small files come faster from the walk than the workers would take them one by one:
    // they are handed over a batch's worth at a time (one lock, one wake), at once only
    // while there are workers still to start.
    if (take && (c->workers.size() < size_t(c->open_threads) ||
                 c->incoming.size() >= ZIP_BATCH_JOBS || c->incoming_weight >= ZIP_BATCH_BYTES)) {
        MutexLock guard(c->lock);
        publish(c);
    }
    return i;
}

uint64_t compressor_results_held(const Compressor *c)
{
    return c->results_held.load(std::memory_order_relaxed);
}

CompressJob *compressor_job(Compressor *c, size_t i)
{
    if (i >= c->jobs->size()) {
        MutexLock guard(c->lock);
        publish(c);
    }
    return &(*c->jobs)[i];
}

void compressor_all_pushed(Compressor *c)
{
    MutexLock guard(c->lock);
    publish(c);
    c->listing = false;
    sort_rest(c);
    c->changed.notify_all();
    c->room.notify_all();
}

// The writer waits for a job not yet taken: one waiting worker is to take it, whether it
// waits for jobs or for room (the job the writer waits for is taken regardless).
static void wake_for_needed(Compressor *c) REQUIRES(c->lock)
{
    if (c->idle > 0)
        c->changed.notify_one();
    else if (c->held_back > 0)
        c->room.notify_one();
}

CompressJob *compressor_wait(Compressor *c, size_t i)
{
    MutexLock guard(c->lock);
    publish(c);
    CompressJob &job = (*c->jobs)[i];
    if (job.state == JobState::pending || job.state == JobState::running) {
        c->needed = i;
        if (job.state == JobState::pending)
            wake_for_needed(c);
        while (job.state == JobState::pending || job.state == JobState::running)
            c->done.wait(guard.unique());
        c->needed = SIZE_MAX;
    }
    return &job;
}

CompressJob *compressor_poll(Compressor *c, size_t i)
{
    // No batch finished since this job was last looked at: it is not done either.
    uint64_t finished = c->batches_done.load(std::memory_order_acquire);
    if (i == c->polled && finished == c->polled_finished)
        return nullptr;
    MutexLock guard(c->lock);
    if (i >= c->jobs->size() || !c->released.empty())
        publish(c);
    c->polled = i;
    c->polled_finished = finished;
    CompressJob &job = (*c->jobs)[i];
    if (job.state == JobState::pending || job.state == JobState::running) {
        if (c->needed != i && job.state == JobState::pending) {
            c->needed = i;
            wake_for_needed(c);
        }
        return nullptr;
    }
    if (c->needed == i)
        c->needed = SIZE_MAX;
    return &job;
}

void compressor_release(Compressor *c, size_t i)
{
    // The workers are done with it: its data goes now, its budget with the next lock.
    CompressJob &job = (*c->jobs)[i];
    if (job.state != JobState::done)
        return;
    job.data.reset();
    job.dir.reset();
    c->released.push_back(i);
    c->released_bytes += job.charge;
    if (c->released.size() >= ZIP_BATCH_JOBS || c->released_bytes >= ZIP_BATCH_BYTES) {
        MutexLock guard(c->lock);
        publish(c);
    }
}

void compressor_pause(Compressor *c, bool paused)
{
    MutexLock guard(c->lock);
    c->paused = paused;
    c->changed.notify_all();
    c->room.notify_all();
}

Compressor::~Compressor()
{
    compressor_stop(this);
}

void compressor_stop(Compressor *c)
{
    if (c->jobs == nullptr)
        return;
    {
        MutexLock guard(c->lock);
        c->stopping = true;
        publish(c); // the jobs still held here go into the list, untaken
        c->changed.notify_all();
        c->room.notify_all();
    }
    for (std::thread &t : c->workers)
        t.join();
    c->workers.clear();
    for (CompressJob &job : *c->jobs) {
        if (job.state == JobState::done) {
            job.data.reset();
            job.state = JobState::released;
        }
        job.dir.reset();
    }
}
