// Streaming compression of huge members in parallel pieces. See zip_stream.h.
#include "tools/pkzip/zip_stream.h"

#include "base/thread_annotations.h"
#include "base/unique_fd.h"
#include "tools/common/pause_point.h"
#include "tools/pkzip/zip_compress.h"
#include "tools/pkzip/zip_input.h"

#include <isa-l/igzip_lib.h>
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
#include <utility>
#include <vector>

static constexpr size_t PIECE_SIZE = 4u << 20;
// ISA-L level of -es pieces: 3 keeps the archive below zlib level 1's.
static constexpr int ISAL_PIECE_LEVEL = 3;
static constexpr size_t DICT_SIZE = 32768;
static constexpr size_t SAMPLE_SIZE = 1u << 20;

struct Piece {
    uint64_t index; // which piece this slot holds (UINT64_MAX: empty)
    bool done;
    bool final; // the stream ends with this piece
    int error;
    uint64_t length; // input bytes
    uint32_t crc;
    std::vector<unsigned char> out;
};

struct PieceStream {
    UniqueFd fd;
    struct stat opened; // the file's status when opened
    bool changed;       // it differs from the status at the end
    bool stored;
    ZipLevel level;
    // Deflated members: the piece pipeline. Pieces are read in order under read_lock;
    // tail holds the last DICT_SIZE bytes read so far, the next piece's dictionary.
    std::vector<Piece> slots; // piece k lives in slot k % slots.size()
    uint64_t next_piece;      // next piece a thread takes
    bool eof;                 // the piece holding the end of the file was taken
    std::vector<unsigned char> tail;
    Mutex read_lock;
    uint64_t consume;   // the piece the reader is on
    size_t consume_pos; // bytes of it already returned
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
        ssize_t n = input_read(fd, buf + got, length - got);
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

// The end of the file was reached: did it change since it was opened?
static void check_changed(PieceStream *ps)
{
    ps->changed = input_changed(ps->fd.get(), ps->opened);
}

// The piece compressors of one thread.
struct PieceEngine {
    ZipLevel level;
    libdeflate_compressor *deflater;     // -ef, -en, -ex
    std::vector<unsigned char> isal_buf; // -es: ISA-L's level buffer
    z_stream scan;                       // finds the last block of a libdeflate piece
    bool scan_ready;
    std::vector<unsigned char> scratch;
};

static bool engine_init(PieceEngine *e, ZipLevel level)
{
    e->level = level;
    e->deflater = nullptr;
    e->scan_ready = false;
    if (level == ZipLevel::superfast) {
        e->isal_buf.resize(ISAL_DEF_LVL3_DEFAULT);
        return true;
    }
    e->deflater = libdeflate_alloc_compressor(pkzip_level_libdeflate(level));
    memset(&e->scan, 0, sizeof e->scan);
    e->scan_ready = inflateInit2(&e->scan, -15) == Z_OK;
    e->scratch.resize(1u << 16);
    return e->deflater && e->scan_ready;
}

static void engine_fini(PieceEngine *e)
{
    if (e->deflater)
        libdeflate_free_compressor(e->deflater);
    if (e->scan_ready)
        inflateEnd(&e->scan);
}

// -es: ISA-L, which streams: the dictionary, then a sync flush (a byte-aligned empty
// stored block) at the end unless the piece ends the stream.
static bool isal_piece(PieceEngine *e, const unsigned char *dict, size_t dict_len,
                       const unsigned char *in, size_t n, bool final,
                       std::vector<unsigned char> *out)
{
    isal_zstream z;
    isal_deflate_init(&z);
    z.level = ISAL_PIECE_LEVEL;
    z.level_buf = e->isal_buf.data();
    z.level_buf_size = uint32_t(e->isal_buf.size());
    z.flush = final ? NO_FLUSH : SYNC_FLUSH;
    z.end_of_stream = final ? 1 : 0;
    if (dict_len > 0 &&
        isal_deflate_set_dict(&z, const_cast<unsigned char *>(dict), uint32_t(dict_len)) != COMP_OK)
        return false;
    out->resize(n + n / 8 + 65536);
    z.next_in = const_cast<unsigned char *>(in);
    z.avail_in = uint32_t(n);
    z.next_out = out->data();
    z.avail_out = uint32_t(out->size());
    for (;;) {
        if (isal_deflate(&z) != COMP_OK)
            return false;
        bool done = z.avail_in == 0 && (final ? z.internal_state.state == ZSTATE_END
                                              : z.internal_state.state == ZSTATE_NEW_HDR);
        if (done)
            break;
        if (z.avail_out == 0) {
            size_t used = out->size();
            out->resize(used * 2);
            z.next_out = out->data() + used;
            z.avail_out = uint32_t(out->size() - used);
        }
    }
    out->resize(z.total_out);
    return true;
}

// The other levels: libdeflate, which compresses whole buffers only and always marks
// its last block final. A piece that does not end the stream is mended: inflating it
// with zlib, which stops at each block boundary (Z_BLOCK), finds where its last block
// starts and ends; that block's final bit is cleared and an empty stored block (the
// sync flush marker) brings the end to a byte boundary. No dictionary: each piece
// starts afresh, which costs next to nothing at this piece size.
static bool libdeflate_piece(PieceEngine *e, const unsigned char *in, size_t n, bool final,
                             std::vector<unsigned char> *out)
{
    out->resize(libdeflate_deflate_compress_bound(e->deflater, n) + 8);
    size_t made = libdeflate_deflate_compress(e->deflater, in, n, out->data(), out->size());
    if (made == 0)
        return false;
    out->resize(made);
    if (final)
        return true;
    z_stream *z = &e->scan;
    if (inflateReset(z) != Z_OK)
        return false;
    z->next_in = out->data();
    z->avail_in = uInt(made);
    // Bit positions of the last block's header and of its end. At each block boundary
    // zlib tells the bits it holds of the last byte it took (data_type & 7), and 64
    // once the last block is reached.
    uint64_t header = 0, end = 0;
    for (;;) {
        z->next_out = e->scratch.data();
        z->avail_out = uInt(e->scratch.size());
        int rc = inflate(z, Z_BLOCK);
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false; // Z_STREAM_END included: the last block's end comes first
        if (rc == Z_BUF_ERROR && z->avail_in == 0)
            return false;
        uint64_t pos = uint64_t(made - z->avail_in) * 8 - uint64_t(z->data_type & 7);
        if ((z->data_type & 192) == 192) { // at the end of the last block
            end = pos;
            break;
        }
        if (z->data_type & 128) // at the end of a block: the next one starts here
            header = pos;
    }
    unsigned char *d = out->data();
    d[header >> 3] &= static_cast<unsigned char>(~(1u << (header & 7)));
    // Stored block header (3 zero bits) at the end, padding, LEN 0, NLEN 0xFFFF.
    size_t len = size_t((end + 3 + 7) >> 3);
    out->resize(len + 4);
    d = out->data();
    d[end >> 3] &= static_cast<unsigned char>((1u << (end & 7)) - 1);
    for (size_t i = size_t(end >> 3) + 1; i < len; i++)
        d[i] = 0;
    d[len] = 0;
    d[len + 1] = 0;
    d[len + 2] = 0xFF;
    d[len + 3] = 0xFF;
    return true;
}

// Takes the next piece and reads it, in file order. False when there is none left
// (or the stream stops).
static bool take_piece(PieceStream *ps, std::vector<unsigned char> *in,
                       std::vector<unsigned char> *dict, Piece **slot_out) REQUIRES(ps->read_lock)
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
    ssize_t n = read_full(ps->fd.get(), in->data(), PIECE_SIZE, &err);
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
    PieceEngine engine;
    bool ready = engine_init(&engine, ps->level);
    for (;;) {
        Piece *slot = nullptr;
        {
            MutexLock order(ps->read_lock);
            if (!take_piece(ps, &in, &dict, &slot))
                break;
        }
        if (!slot->error) {
            slot->crc = uint32_t(libdeflate_crc32(0, in.data(), in.size()));
            bool ok = ready && (ps->level == ZipLevel::superfast
                                    ? isal_piece(&engine, dict.data(), dict.size(), in.data(),
                                                 in.size(), slot->final, &slot->out)
                                    : libdeflate_piece(&engine, in.data(), in.size(), slot->final,
                                                       &slot->out));
            if (!ok)
                slot->error = ENOMEM;
        }
        std::lock_guard<std::mutex> guard(ps->lock);
        slot->done = true;
        ps->changed_cv.notify_all();
    }
    engine_fini(&engine);
}

PieceStreamPtr piece_stream_open(UniqueFd fd, const struct stat &st, ZipLevel level, int threads,
                                 bool *stored)
{
    PieceStreamPtr ps(new PieceStream());
    ps->fd = std::move(fd);
    ps->opened = st;
    ps->changed = false;
    ps->level = level;
    ps->stored = level == ZipLevel::store;
    ps->length = 0;
    ps->crc = 0;
    ps->ended = false;
    ps->stopping = false;
    if (!ps->stored) {
        // Does it compress at all? The first MiB tells: a compressed format is stored as
        // it is in memory (pkzip_store_untried); else deflating it fast must save 3%.
        std::vector<unsigned char> sample(SAMPLE_SIZE), out;
        ssize_t n = pread(ps->fd.get(), sample.data(), SAMPLE_SIZE, 0);
        if (n > 0 && pkzip_store_untried(sample.data(), uint64_t(n), level)) {
            ps->stored = true;
        } else if (n > 0) {
            libdeflate_compressor *c = libdeflate_alloc_compressor(1);
            if (c) {
                out.resize(libdeflate_deflate_compress_bound(c, size_t(n)));
                size_t z = libdeflate_deflate_compress(c, sample.data(), size_t(n), out.data(),
                                                       out.size());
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
            ps->threads.emplace_back(piece_thread, ps.get());
    }
    return ps;
}

uint64_t piece_stream_size(const PieceStream *ps)
{
    return uint64_t(ps->opened.st_size);
}
uint64_t piece_stream_length(const PieceStream *ps)
{
    return ps->length;
}
uint32_t piece_stream_crc(const PieceStream *ps)
{
    return ps->crc;
}
bool piece_stream_changed(const PieceStream *ps)
{
    return ps->changed;
}

int64_t piece_stream_read(PieceStream *ps, void *buf, uint64_t length, int *err)
{
    if (ps->stored) {
        // To the end of the file, whatever its size said.
        if (ps->ended)
            return 0;
        unsigned char *out = static_cast<unsigned char *>(buf);
        ssize_t n =
            read_full(ps->fd.get(), out, size_t(std::min<uint64_t>(length, PIECE_SIZE)), err);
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

void PieceStreamClose::operator()(PieceStream *ps) const
{
    {
        std::lock_guard<std::mutex> guard(ps->lock);
        ps->stopping = true;
        ps->changed_cv.notify_all();
    }
    for (std::thread &t : ps->threads)
        t.join();
    delete ps; // closes the file
}
