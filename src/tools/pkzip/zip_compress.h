// Compressing the members in parallel while the archive is written.
//
// Each file to add is one job. Worker threads (one per core) open the file (relative to
// the directory the walk holds open for it), read it whole and deflate it with
// libdeflate into memory; the writer, writing the archive in member order on the main
// thread, takes job i as soon as it is done (compressor_poll during the walk,
// compressor_wait at its end). The jobs may all be known at the start
// (compressor_start), or come one by one while the directories are still walked
// (compressor_open, compressor_push, compressor_all_pushed): the workers then take them
// as they come, and once the list is complete the rest largest first (by the sizes
// known), so that no large file is left to one core at the end. A job whose size the
// walk did not learn counts as a file of 16 KiB until a worker opens it. Memory stays
// bounded: a worker starts a job only while the jobs in flight and the results waiting
// to be written fit in a budget, except for the job the writer waits for, which is
// always taken next; a file that opens larger than its guess is charged again, or put
// back until there is room. Small files are taken a few at a time (ZIP_BATCH_BYTES), so
// that the workers and the writer meet at the lock, and the writer is woken, once a batch
// rather than once a file; a batch whose files open larger than it may hold is cut
// there and the rest given back. Workers with nothing to take and workers held back by
// the budget wait apart, each woken only by what they wait for. Files larger than
// ZIP_STREAM_THRESHOLD are not held in memory: they are marked streamed (or found so at
// the open: overflow) and compressed in pieces while the writer writes them
// (zip_stream.h). With a password, a worker also encrypts each file it compressed
// (zip_encrypt.h), so that the key derivation of every member runs on all the cores.
#pragma once

#include "base/thread_annotations.h"
#include "tools/pkzip/zip_dir.h"
#include "tools/pkzip/zip_encrypt.h"
#include "tools/pkzip/zip_input.h"
#include "tools/pkzip/zip_level.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

// Files above this size are streamed (zip_stream.h) instead of held in memory.
constexpr uint64_t ZIP_STREAM_THRESHOLD = 32ull << 20;
// Bytes of input and output the workers may hold at once (besides the job the writer
// waits for).
constexpr uint64_t ZIP_MEMORY_BUDGET = 128ull << 20;
// A worker takes the jobs that follow its job in the list along with it while their
// sizes (plus 4 KiB a file) stay within this, up to ZIP_BATCH_JOBS of them; a worker
// waiting for jobs during the walk is woken once a batch's worth has come.
constexpr uint64_t ZIP_BATCH_BYTES = 256ull << 10;
constexpr size_t ZIP_BATCH_JOBS = 64;
// While the walk goes on, the writer writes the members ready once the results held
// reach this (the walk goes first, so that the workers always have files to take).
constexpr uint64_t ZIP_WRITE_DURING_WALK = 32ull << 20;

enum class JobState { pending, running, done, released, skipped };

// Bytes from malloc, given back with free.
struct FreeBytes {
    void operator()(unsigned char *p) const { free(p); }
};
using MallocBytes = std::unique_ptr<unsigned char[], FreeBytes>;

struct CompressJob {
    const char *host_path; // the file, in messages (owned by the caller, in place meanwhile)
    // Where it is opened: name relative to dir when the walk holds its directory open,
    // else name is a path as named; follow for a link the user named. The worker lets
    // dir go once the file is open, unless the writer is to open it again (overflow).
    WalkDirRef dir;
    const char *name;
    bool follow;
    uint64_t size;   // its size when it was collected or opened (0 while not sized)
    bool sized;      // size is known: the walk looked at the file, or a worker opened it
    bool streamed;   // too large for memory: handled by the writer (zip_stream.h)
    bool given_back; // a worker took it in a batch its files outgrew and gave it back

    // Results, valid in JobState::done.
    JobState state;
    InputFault fault; // why the file could not be taken (err or became set), else empty
    bool changed;     // the file changed while it was read (the data is what was read)
    bool overflow;    // too large to hold in memory (as opened, or as read): stream it
    bool stored;      // compression did not help: data is the file itself
    MallocBytes data; // deflated (or stored) bytes
    uint64_t data_size;
    uint64_t length; // bytes read from the file
    uint32_t crc;
    uint32_t mode; // the file as opened: st_mode, modification time, device and inode
    int64_t mtime;
    dev_t dev;
    ino_t ino;
    uint64_t charge; // bytes counted against the budget
    bool encrypted;  // data is encrypted, framed by aes (the compressor has a password)
    ZipAesFrame aes;
};

// The workers and their shared state. Its list of jobs (compressor_start, compressor_open)
// must outlive it: a compressor that goes first stops its workers and frees the results,
// as compressor_stop does.
struct Compressor {
    Compressor() = default;
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
    ~Compressor();

    std::deque<CompressJob> *jobs = nullptr; // a deque: a job pushed never moves the others
    std::vector<size_t> order;               // job indices in the order the workers take them
    size_t cursor = 0;                       // first entry of order that may still be pending
    // Jobs a worker took and gave back: taken before the rest, the first in the list first.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> again;
    ZipLevel level;
    const std::string *password = nullptr; // encrypt every file (set before the first job)
    Mutex lock;
    std::condition_variable changed; // for idle workers: jobs, pause or stop
    std::condition_variable room;    // for workers held back by the budget: room, or stop
    std::condition_variable done;    // for the writer: the job it waits for is done
    size_t needed;                   // the job the writer waits for (SIZE_MAX: none)
    uint64_t in_use;                 // bytes charged against the budget
    bool paused;                     // a streamed member is using every core
    bool stopping;
    int open_threads;                      // compressor_open: workers to start as jobs come
    bool listing;                          // compressor_open until compressor_all_pushed
    std::atomic<uint64_t> batches_done{0}; // batches the workers finished
    std::atomic<uint64_t> results_held{0}; // bytes of results done and not yet given back
    // The writer's side, touched by its thread only: jobs pushed and not yet in the list
    // (handed over a batch's worth at a time), members written whose budget is still to
    // be given back, and the job it last polled with batches_done then.
    std::vector<CompressJob> incoming;
    uint64_t incoming_weight;
    std::vector<size_t> released;
    uint64_t released_bytes;
    size_t polled;
    uint64_t polled_finished;
    int idle;      // workers waiting on changed (no job to take)
    int held_back; // workers waiting on room (jobs, but none fits the budget)
    std::vector<std::thread> workers;
};

// Number of worker threads: the cores this process may use.
int compress_thread_count();

// Starts the workers on every job in JobState::pending state (no thread when there is none).
void compressor_start(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level, int threads);

// Prepares up to threads workers for a list of jobs that is still to be filled with
// compressor_push (each started with a job to take); *jobs must be empty.
void compressor_open(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level, int threads);

// Appends job to the list of compressor_open and returns its index. The workers may
// take it when it is JobState::pending and not streamed: the jobs pushed are handed to
// them a batch's worth at a time (ZIP_BATCH_JOBS or ZIP_BATCH_BYTES), and by every call
// below that waits or finishes. The writer's thread only, as every call below but stop.
size_t compressor_push(Compressor *c, CompressJob job);

// Bytes of results the workers finished that the writer has not given back (a
// moment's view, without the lock).
uint64_t compressor_results_held(const Compressor *c);

// Job i, pushed: handed over first if it was not yet (for a streamed job, which the
// writer handles itself).
CompressJob *compressor_job(Compressor *c, size_t i);

// Says the list of compressor_open is complete: the jobs not yet taken go largest first.
void compressor_all_pushed(Compressor *c);

// Waits until job i is done (the writer's call) and returns it.
CompressJob *compressor_wait(Compressor *c, size_t i);

// Job i when it is done, else null; the workers then take it before any other. Cheap
// when asked again before any batch was finished (no lock).
CompressJob *compressor_poll(Compressor *c, size_t i);

// The writer has written job i: its data is freed now, the budget given back with the
// next hand-over (at most a batch's worth later).
void compressor_release(Compressor *c, size_t i);

// Keeps the workers from starting new jobs while a streamed member runs.
void compressor_pause(Compressor *c, bool paused);

// Stops and joins the workers; frees results not yet released. Harmless on a
// compressor that never started, and on one already stopped. A Compressor that goes
// (its list of jobs still there) stops itself.
void compressor_stop(Compressor *c);

// True when the data starts like a compressed format (gzip, xz, bzip2, zstd, 7z, lz4,
// PNG, JPEG).
bool looks_compressed(const unsigned char *data, uint64_t length);

// The one rule for data already compressed, for files held in memory and streamed alike:
// true when a member whose data begins with head (the whole file, or the first MiB of a
// streamed one) is stored without trying deflate: at the store level, or when it
// looks_compressed below -ex (deflating it again would cost time and save next to
// nothing; -ex spends the time for the last bytes).
bool pkzip_store_untried(const unsigned char *head, uint64_t length, ZipLevel level);

// Opens the file of job (input_open) and records what it is (mode, time, identity,
// size); false with job->fault set when it cannot be taken.
bool compress_open(CompressJob *job, UniqueFd *fd, struct stat *st);

// Reads the file compress_open opened and compresses it into job (used by the
// workers). A file over ZIP_STREAM_THRESHOLD is not read: job->overflow says so.
void compress_opened(CompressJob *job, int fd, const struct stat &st, ZipLevel level,
                     struct libdeflate_compressor *compressor);
