// Streaming compression of huge members in parallel pieces with zlib. See zip_stream.h.
#include "tools/pkzip/zip_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

static constexpr uint64_t PIECE_SIZE = 2u << 20;
static constexpr uint64_t DICT_SIZE = 32768;
static constexpr uint64_t SAMPLE_SIZE = 1u << 20;

struct Piece {
    uint64_t index;      // which piece this slot holds (UINT64_MAX: empty)
    bool done;
    bool final;          // the stream ends with this piece
    int error;
    uint64_t length;     // input bytes
    uint32_t crc;
    std::vector<unsigned char> out;
};

struct PieceStream {
    int fd;
    uint64_t size;
    bool stored;
    int zlevel;
    // Stored members: plain reading.
    uint64_t offset;
    // Deflated members: the piece pipeline.
    uint64_t piece_count;
    std::vector<Piece> slots; // piece k lives in slot k % slots.size()
    uint64_t next_piece;      // next piece a thread takes
    uint64_t consume;         // the piece the reader is on
    size_t consume_pos;       // bytes of it already returned
    bool ended;
    bool stopping;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> threads;
    // Totals.
    uint64_t length;
    uint32_t crc;
};

static ssize_t pread_full(int fd, unsigned char *buf, uint64_t length, uint64_t offset, int *err)
{
    uint64_t got = 0;
    while (got < length) {
        ssize_t n = pread(fd, buf + got, length - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            return -1;
        }
        if (n == 0)
            break;
        got += uint64_t(n);
    }
    return ssize_t(got);
}

// Deflates piece k into slot: dictionary from the bytes before it, sync flush at its
// end unless it is the last one.
static void compress_piece(PieceStream *ps, uint64_t k, Piece *slot)
{
    std::vector<unsigned char> in(PIECE_SIZE);
    std::vector<unsigned char> dict;
    int err = 0;
    uint64_t start = k * PIECE_SIZE;
    ssize_t n = pread_full(ps->fd, in.data(), PIECE_SIZE, start, &err);
    if (n < 0) {
        slot->error = err;
        return;
    }
    slot->length = uint64_t(n);
    slot->final = k + 1 >= ps->piece_count || uint64_t(n) < PIECE_SIZE;
    slot->crc = uint32_t(libdeflate_crc32(0, in.data(), size_t(n)));
    if (k > 0) {
        dict.resize(DICT_SIZE);
        ssize_t d = pread_full(ps->fd, dict.data(), DICT_SIZE, start - DICT_SIZE, &err);
        dict.resize(d > 0 ? size_t(d) : 0);
    }
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, ps->zlevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        slot->error = ENOMEM;
        return;
    }
    if (!dict.empty())
        deflateSetDictionary(&z, dict.data(), uInt(dict.size()));
    slot->out.resize(deflateBound(&z, uLong(n)) + 16);
    z.next_in = in.data();
    z.avail_in = uInt(n);
    z.next_out = slot->out.data();
    z.avail_out = uInt(slot->out.size());
    int rc = deflate(&z, slot->final ? Z_FINISH : Z_SYNC_FLUSH);
    bool ok = slot->final ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    slot->out.resize(slot->out.size() - z.avail_out);
    deflateEnd(&z);
    if (!ok)
        slot->error = EIO;
}

static void piece_thread(PieceStream *ps)
{
    std::unique_lock<std::mutex> guard(ps->lock);
    for (;;) {
        if (ps->stopping)
            return;
        uint64_t k = ps->next_piece;
        if (k >= ps->piece_count || k >= ps->consume + ps->slots.size()) {
            ps->changed.wait(guard);
            continue;
        }
        ps->next_piece++;
        Piece *slot = &ps->slots[k % ps->slots.size()];
        slot->index = k;
        slot->done = false;
        slot->error = 0;
        slot->final = false;
        slot->length = 0;
        slot->out.clear();
        guard.unlock();
        compress_piece(ps, k, slot);
        guard.lock();
        slot->done = true;
        ps->changed.notify_all();
    }
}

PieceStream *piece_stream_open(const char *path, ZipLevel level, int threads, bool *stored, int *err)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        return nullptr;
    }
    PieceStream *ps = new PieceStream();
    ps->fd = fd;
    ps->size = uint64_t(st.st_size);
    ps->zlevel = zip_level_zlib(level);
    ps->stored = level == ZIP_LEVEL_STORE;
    ps->offset = 0;
    ps->length = 0;
    ps->crc = 0;
    ps->ended = false;
    ps->stopping = false;
    if (!ps->stored) {
        // Does it compress at all? A fast look at the first MiB.
        std::vector<unsigned char> sample(SAMPLE_SIZE), out;
        ssize_t n = pread_full(fd, sample.data(), SAMPLE_SIZE, 0, err);
        if (n < 0) {
            close(fd);
            delete ps;
            return nullptr;
        }
        libdeflate_compressor *c = libdeflate_alloc_compressor(1);
        if (c && n > 0) {
            out.resize(libdeflate_deflate_compress_bound(c, size_t(n)));
            size_t z = libdeflate_deflate_compress(c, sample.data(), size_t(n), out.data(), out.size());
            ps->stored = z == 0 || z > uint64_t(n) * 97 / 100;
        }
        if (c)
            libdeflate_free_compressor(c);
    }
    *stored = ps->stored;
    if (!ps->stored) {
        ps->piece_count = std::max<uint64_t>(1, (ps->size + PIECE_SIZE - 1) / PIECE_SIZE);
        int n = std::max(1, threads);
        ps->slots.resize(size_t(2 * n + 1));
        for (Piece &p : ps->slots)
            p.index = UINT64_MAX;
        ps->next_piece = 0;
        ps->consume = 0;
        ps->consume_pos = 0;
        for (int t = 0; t < n; t++)
            ps->threads.emplace_back(piece_thread, ps);
    }
    return ps;
}

uint64_t piece_stream_size(const PieceStream *ps) { return ps->size; }
uint64_t piece_stream_length(const PieceStream *ps) { return ps->length; }
uint32_t piece_stream_crc(const PieceStream *ps) { return ps->crc; }

int64_t piece_stream_read(PieceStream *ps, void *buf, uint64_t length, int *err)
{
    if (ps->stored) {
        // Up to the size the file had when opened: a file that grows while it is being
        // archived is taken as it was.
        uint64_t left = ps->size - std::min(ps->size, ps->offset);
        ssize_t n = pread_full(ps->fd, static_cast<unsigned char *>(buf), std::min(length, left), ps->offset, err);
        if (n < 0)
            return -1;
        ps->crc = uint32_t(libdeflate_crc32(ps->crc, buf, size_t(n)));
        ps->offset += uint64_t(n);
        ps->length += uint64_t(n);
        return n;
    }
    std::unique_lock<std::mutex> guard(ps->lock);
    for (;;) {
        if (ps->ended)
            return 0;
        Piece *slot = &ps->slots[ps->consume % ps->slots.size()];
        while (!(slot->index == ps->consume && slot->done))
            ps->changed.wait(guard);
        if (slot->error) {
            *err = slot->error;
            return -1;
        }
        if (ps->consume_pos == 0) {
            ps->crc = uint32_t(crc32_combine(ps->crc, slot->crc, z_off_t(slot->length)));
            ps->length += slot->length;
        }
        size_t left = slot->out.size() - ps->consume_pos;
        if (left > 0) {
            size_t n = size_t(std::min<uint64_t>(left, length));
            memcpy(buf, slot->out.data() + ps->consume_pos, n);
            ps->consume_pos += n;
            return int64_t(n);
        }
        // This piece is used up: free its slot for the threads.
        ps->ended = slot->final;
        slot->index = UINT64_MAX;
        std::vector<unsigned char>().swap(slot->out);
        ps->consume++;
        ps->consume_pos = 0;
        ps->changed.notify_all();
    }
}

void piece_stream_close(PieceStream *ps)
{
    {
        std::lock_guard<std::mutex> guard(ps->lock);
        ps->stopping = true;
        ps->changed.notify_all();
    }
    for (std::thread &t : ps->threads)
        t.join();
    close(ps->fd);
    delete ps;
}
