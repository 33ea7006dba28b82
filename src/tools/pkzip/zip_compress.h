// Compressing the members in parallel while the archive is written.
//
// Each file to add is one job. Worker threads (one per core) read the whole file and
// deflate it with libdeflate into memory; the writer, writing the archive in member
// order on the main thread, takes job i as soon as it is done (compressor_poll during
// the walk, compressor_wait at its end). The jobs
// may all be known at the start (compressor_start), or come one by one while the
// directories are still walked (compressor_open, compressor_push, compressor_all_pushed):
// the workers then take them as they come, and once the list is complete the rest
// largest first, so that no large file is left to one core at the end. Memory stays
// bounded: a worker starts a job only while the jobs in flight and the results waiting
// to be written fit in a budget, except for the job the writer waits for, which is
// always taken next. Small files are taken a few at a time (ZIP_BATCH_BYTES), so that
// the workers and the writer meet at the lock, and the writer is woken, once a batch
// rather than once a file. Files larger than ZIP_STREAM_THRESHOLD are not held in memory:
// they are marked streamed and compressed in pieces while the writer writes them
// (zip_stream.h). With a password, a worker also encrypts each file it compressed
// (zip_encrypt.h), so that the key derivation of every member runs on all the cores.
#pragma once

#include "tools/pkzip/zip_encrypt.h"
#include "tools/pkzip/zip_level.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Files above this size are streamed (zip_stream.h) instead of held in memory.
constexpr uint64_t ZIP_STREAM_THRESHOLD = 32ull << 20;
// Bytes of input and output the workers may hold at once (besides the job the writer
// waits for).
constexpr uint64_t ZIP_MEMORY_BUDGET = 128ull << 20;
// A worker waiting for jobs during the walk is woken once this much (file sizes plus
// 4 KiB a file) has come since the last wake.
constexpr uint64_t ZIP_WAKE_BATCH = 1ull << 20;
// A worker takes the jobs that follow its job in the list along with it while their
// sizes (plus 4 KiB a file) stay within this, up to ZIP_BATCH_JOBS of them.
constexpr uint64_t ZIP_BATCH_BYTES = 256ull << 10;
constexpr size_t ZIP_BATCH_JOBS = 64;

enum JobState { JOB_PENDING, JOB_RUNNING, JOB_DONE, JOB_RELEASED, JOB_SKIPPED };

struct CompressJob {
    const char *host_path; // the file to read (owned by the caller, in place meanwhile)
    uint64_t size;         // its size when it was collected
    bool streamed;         // too large for memory: handled by the writer (zip_stream.h)

    // Results, valid in JOB_DONE.
    JobState state;
    int error;           // errno of a failed open or read, 0 when fine
    bool changed;        // the file changed while it was read (the data is what was read)
    bool overflow;       // the file holds far more than its size said: stream it instead
    bool stored;         // compression did not help: data is the file itself
    unsigned char *data; // deflated (or stored) bytes, malloc'd
    uint64_t data_size;
    uint64_t length; // bytes read from the file
    uint32_t crc;
    uint64_t charge; // bytes counted against the budget
    bool encrypted;  // data is encrypted, framed by aes (the compressor has a password)
    ZipAesFrame aes;
};

struct Compressor {
    std::deque<CompressJob> *jobs = nullptr; // a deque: a job pushed never moves the others
    std::vector<size_t> order;               // job indices in the order the workers take them
    size_t cursor = 0;                       // first entry of order that may still be pending
    ZipLevel level;
    const std::string *password = nullptr; // encrypt every file (set before the first job)
    std::mutex lock;
    std::condition_variable changed; // for the workers: jobs, budget, pause or stop
    std::condition_variable done;    // for the writer: the job it waits for is done
    size_t needed;                   // the job the writer waits for (SIZE_MAX: none)
    uint64_t in_use;                 // bytes charged against the budget
    bool paused;                     // a streamed member is using every core
    bool stopping;
    int open_threads;     // compressor_open: workers to start as jobs come
    bool listing;         // compressor_open until compressor_all_pushed
    uint64_t unannounced; // pushed since a waiting worker was last woken
    int idle;             // workers waiting on changed
    std::vector<std::thread> workers;
};

// Number of worker threads: the cores this process may use.
int compress_thread_count();

// Starts the workers on every job in JOB_PENDING state (no thread when there is none).
void compressor_start(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level, int threads);

// Prepares up to threads workers for a list of jobs that is still to be filled with
// compressor_push (each started with a job to take); *jobs must be empty.
void compressor_open(Compressor *c, std::deque<CompressJob> *jobs, ZipLevel level, int threads);

// Appends job to the list of compressor_open (the workers may take it at once when it
// is JOB_PENDING and not streamed) and returns its index.
size_t compressor_push(Compressor *c, const CompressJob &job);

// Says the list of compressor_open is complete: the jobs not yet taken go largest first.
void compressor_all_pushed(Compressor *c);

// Waits until job i is done (the writer's call) and returns it.
CompressJob *compressor_wait(Compressor *c, size_t i);

// Job i when it is done, else null; the workers then take it before any other.
CompressJob *compressor_poll(Compressor *c, size_t i);

// The writer has written job i: its data is freed and the budget given back.
void compressor_release(Compressor *c, size_t i);

// Keeps the workers from starting new jobs while a streamed member runs.
void compressor_pause(Compressor *c, bool paused);

// Stops and joins the workers; frees results not yet released. Harmless on a
// compressor that never started.
void compressor_stop(Compressor *c);

// True when the data starts like a compressed format (gzip, xz, bzip2, zstd, 7z, lz4,
// PNG, JPEG).
bool looks_compressed(const unsigned char *data, uint64_t length);

// The one rule for data already compressed, for files held in memory and streamed alike:
// true when a member whose data begins with head (the whole file, or the first MiB of a
// streamed one) is stored without trying deflate: at the store level, or when it
// looks_compressed below -ex (deflating it again would cost time and save next to
// nothing; -ex spends the time for the last bytes).
bool zip_store_untried(const unsigned char *head, uint64_t length, ZipLevel level);

// Reads and compresses one file into job (used by the workers; public for tests).
void compress_one(CompressJob *job, ZipLevel level, struct libdeflate_compressor *compressor);
