// Streaming compression of huge members in parallel pieces with zlib. See zip_stream.h.
#include "tools/pkzip/zip_stream.h"

#include "tools/common/pause_point.h"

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

static constexpr size_t PIECE_SIZE = 2u << 20;
static constexpr size_t DICT_SIZE = 32768;
static constexpr size_t SAMPLE_SIZE = 1u << 20;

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
    struct stat opened;       // the file's status when opened
    bool changed;             // it differs from the status at the end
    bool stored;
    int zlevel;
    // Deflated members: the piece pipeline. Pieces are read in order under read_lock;
    // tail holds the last DICT_SIZE bytes read so far, the next piece's dictionary.
    std::vector<Piece> slots; // piece k lives in slot k % slots.size()
    uint64_t next_piece;      // next piece a thread takes
    bool eof;                 // the piece holding the end of the file was taken
    std::vector<unsigned char> tail;
    std::mutex read_lock;
    uint64_t consume;         // the piece the reader is on
    size_t consume_pos;       // bytes of it already returned
    bool ended;
    bool stopping;
    std::mutex lock;
    std::condition_variable changed_cv;
    std::vector<std::thread> threads;
    // Totals.
    uint64_t length;
    uint32_t crc;
};

// Reads up to length bytes at the file position; fewer only at the end of the file.
static ssize_t read_full(int fd, unsigned char *buf, size_t length, int *err)
{
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, buf + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            return -1;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

static bool same_status(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The end of the file was reached: did it change since it was opened?
static void check_changed(PieceStream *ps)
{
    struct stat now;
    ps->changed = fstat(ps->fd, &now) != 0 || !same_status(ps->opened, now);
}

// Deflates one piece: dictionary first, sync flush at its end unless it is the last.
static bool deflate_piece(int zlevel, const unsigned char *dict, size_t dict_len, const unsigned char *in, size_t n,
                          bool final, std::vector<unsigned char> *out)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, zlevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    if (dict_len > 0)
        deflateSetDictionary(&z, dict, uInt(dict_len));
    out->resize(deflateBound(&z, uLong(n)) + 16);
    z.next_in = const_cast<unsigned char *>(in);
    z.avail_in = uInt(n);
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int rc = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
    bool ok = final ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    out->resize(out->size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// Takes the next piece and reads it, in file order. False when there is none left
// (or the stream stops). Called with read_lock held.
static bool take_piece(PieceStream *ps, std::vector<unsigned char> *in, std::vector<unsigned char> *dict,
                       Piece **slot_out)
{
    Piece *slot;
    uint64_t k;
    {
        std::unique_lock<std::mutex> guard(ps->lock);
        while (!ps->stopping && !ps->eof && ps->next_piece >= ps->consume + ps->slots.size())
            ps->changed_cv.wait(guard);
        if (ps->stopping || ps->eof)
            return false;
        k = ps->next_piece++;
        slot = &ps->slots[k % ps->slots.size()];
        slot->index = k;
        slot->done = false;
        slot->error = 0;
        slot->final = false;
        slot->length = 0;
        slot->out.clear();
    }
    in->resize(PIECE_SIZE);
    int err = 0;
    ssize_t n = read_full(ps->fd, in->data(), PIECE_SIZE, &err);
    *dict = ps->tail;
    bool end = n < ssize_t(PIECE_SIZE);
    if (n < 0) {
        slot->error = err;
        n = 0;
    } else {
        in->resize(size_t(n));
        // The next piece's dictionary: the last DICT_SIZE bytes read, across pieces.
        if (size_t(n) >= DICT_SIZE) {
            ps->tail.assign(in->end() - DICT_SIZE, in->end());
        } else {
            ps->tail.insert(ps->tail.end(), in->begin(), in->end());
            if (ps->tail.size() > DICT_SIZE)
                ps->tail.erase(ps->tail.begin(), ps->tail.end() - DICT_SIZE);
        }
    }
    if (end && n >= 0)
        check_changed(ps);
    slot->length = uint64_t(n);
    slot->final = end;
    if (k == 0)
        pause_point("pkzip-piece-read");
    std::lock_guard<std::mutex> guard(ps->lock);
    ps->eof = end;
    *slot_out = slot;
    return true;
}

static void piece_thread(PieceStream *ps)
{
    std::vector<unsigned char> in, dict;
    for (;;) {
        Piece *slot = nullptr;
        {
            std::lock_guard<std::mutex> order(ps->read_lock);
            if (!take_piece(ps, &in, &dict, &slot))
                return;
        }
        if (!slot->error) {
            slot->crc = uint32_t(libdeflate_crc32(0, in.data(), in.size()));
            if (!deflate_piece(ps->zlevel, dict.data(), dict.size(), in.data(), in.size(), slot->final, &slot->out))
                slot->error = ENOMEM;
        }
        std::lock_guard<std::mutex> guard(ps->lock);
        slot->done = true;
        ps->changed_cv.notify_all();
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
    ps->opened = st;
    ps->changed = false;
    ps->zlevel = zip_level_zlib(level);
    ps->stored = level == ZIP_LEVEL_STORE;
    ps->length = 0;
    ps->crc = 0;
    ps->ended = false;
    ps->stopping = false;
    if (!ps->stored) {
        // Does it compress at all? A fast look at the first MiB.
        std::vector<unsigned char> sample(SAMPLE_SIZE), out;
        ssize_t n = pread(fd, sample.data(), SAMPLE_SIZE, 0);
        if (n > 0) {
            libdeflate_compressor *c = libdeflate_alloc_compressor(1);
            if (c) {
                out.resize(libdeflate_deflate_compress_bound(c, size_t(n)));
                size_t z = libdeflate_deflate_compress(c, sample.data(), size_t(n), out.data(), out.size());
                ps->stored = z == 0 || z > uint64_t(n) * 97 / 100;
                libdeflate_free_compressor(c);
            }
        }
    }
    *stored = ps->stored;
    if (!ps->stored) {
        int n = std::max(1, threads);
        ps->slots.resize(size_t(2 * n + 1));
        for (Piece &p : ps->slots)
            p.index = UINT64_MAX;
        ps->next_piece = 0;
        ps->eof = false;
        ps->consume = 0;
        ps->consume_pos = 0;
        for (int t = 0; t < n; t++)
            ps->threads.emplace_back(piece_thread, ps);
    }
    return ps;
}

uint64_t piece_stream_size(const PieceStream *ps) { return uint64_t(ps->opened.st_size); }
uint64_t piece_stream_length(const PieceStream *ps) { return ps->length; }
uint32_t piece_stream_crc(const PieceStream *ps) { return ps->crc; }
bool piece_stream_changed(const PieceStream *ps) { return ps->changed; }

int64_t piece_stream_read(PieceStream *ps, void *buf, uint64_t length, int *err)
{
    if (ps->stored) {
        // To the end of the file, whatever its size said.
        if (ps->ended)
            return 0;
        unsigned char *out = static_cast<unsigned char *>(buf);
        ssize_t n = read_full(ps->fd, out, size_t(std::min<uint64_t>(length, PIECE_SIZE)), err);
        if (n < 0)
            return -1;
        if (ps->length == 0 && n > 0)
            pause_point("pkzip-piece-read");
        if (n == 0) {
            ps->ended = true;
            check_changed(ps);
        }
        ps->crc = uint32_t(libdeflate_crc32(ps->crc, out, size_t(n)));
        ps->length += uint64_t(n);
        return n;
    }
    std::unique_lock<std::mutex> guard(ps->lock);
    for (;;) {
        if (ps->ended)
            return 0;
        Piece *slot = &ps->slots[ps->consume % ps->slots.size()];
        while (!(slot->index == ps->consume && slot->done))
            ps->changed_cv.wait(guard);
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
        ps->changed_cv.notify_all();
    }
}

void piece_stream_close(PieceStream *ps)
{
    {
        std::lock_guard<std::mutex> guard(ps->lock);
        ps->stopping = true;
        ps->changed_cv.notify_all();
    }
    for (std::thread &t : ps->threads)
        t.join();
    close(ps->fd);
    delete ps;
}
