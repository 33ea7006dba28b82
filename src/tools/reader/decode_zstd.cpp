// Zstandard members (method 93), decoded with libzstd in pieces. Several frames one
// after the other (skippable frames among them) are one member's data, as the zstd
// tool writes them; the member ends properly when its bytes end where a frame ends.
//
// Memory: a frame's window is what the decoder keeps; it is written only as output is
// made, so a member uses no more of it than it declares. Windows beyond
// DECODE_WINDOW_LIMIT are refused (the first frame's before anything is decoded, a later
// frame's when libzstd meets it), and the member takes the part of the window it can
// use from the shared budget before it starts.
#include "tools/reader/zipread_decode_private.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace
{

struct ZstdContext {
    ZSTD_DStream *stream = ZSTD_createDStream();
    ~ZstdContext() { ZSTD_freeDStream(stream); }
};

// log2 of DECODE_WINDOW_LIMIT.
constexpr int WINDOW_LOG_MAX = 27;
static_assert(DECODE_WINDOW_LIMIT == 1ull << WINDOW_LOG_MAX);

uint64_t little_endian(const unsigned char *p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = n; i > 0; i--)
        v = v << 8 | p[i - 1];
    return v;
}

// The window a frame starting at p declares (its window descriptor, or its content size
// for a single-segment frame); 0 when the bytes hold no whole zstd frame header (a
// skippable frame, too few bytes, not zstd at all: libzstd says which).
uint64_t frame_window(const unsigned char *p, size_t n)
{
    if (n < 6 || little_endian(p, 4) != 0xFD2FB528u)
        return 0;
    unsigned descriptor = p[4];
    bool single_segment = (descriptor & 0x20) != 0;
    size_t at = 5;
    uint64_t window = 0;
    if (!single_segment) {
        unsigned exponent = p[at] >> 3, mantissa = p[at] & 7;
        uint64_t base = 1ull << (10 + exponent);
        window = base + base / 8 * mantissa;
        at++;
    }
    static const size_t dict_id_sizes[4] = {0, 1, 2, 4};
    at += dict_id_sizes[descriptor & 3];
    if (!single_segment)
        return window;
    static const size_t content_sizes[4] = {1, 2, 4, 8};
    size_t length = content_sizes[descriptor >> 6];
    if (at + length > n)
        return 0;
    uint64_t content = little_endian(p + at, length);
    return length == 2 ? content + 256 : content;
}

// frame: where the frame libzstd was in began, when it began in the bytes in now (else null).
ZipReadStatus invalid(DecodeJob *job, size_t code, const ZSTD_inBuffer &in,
                      const unsigned char *frame)
{
    if (ZSTD_getErrorCode(code) == ZSTD_error_frameParameter_windowTooLarge) {
        const unsigned char *end = static_cast<const unsigned char *>(in.src) + in.size;
        uint64_t window = frame != nullptr ? frame_window(frame, size_t(end - frame)) : 0;
        if (window > DECODE_WINDOW_LIMIT)
            return decode_refuse(job, "window", window);
        *job->error =
            "needs a window larger than the " + decode_size_text(DECODE_WINDOW_LIMIT) + " allowed";
        return ZipReadStatus::memory;
    }
    *job->error = std::string("invalid compressed data (") + ZSTD_getErrorName(code) + ")";
    return ZipReadStatus::corrupt;
}

} // namespace

ZipReadStatus decode_zstd(DecodeJob *job)
{
    int64_t n = decode_read(job);
    if (n < 0)
        return ZipReadStatus::truncated;
    uint64_t window = frame_window(job->in, size_t(n));
    if (window > DECODE_WINDOW_LIMIT)
        return decode_refuse(job, "window", window);
    ZipReadStatus status =
        decode_reserve(job, decode_window_used(job, DECODE_WINDOW_LIMIT) + DECODE_OVERHEAD);
    if (status != ZipReadStatus::ok)
        return status;
    ZstdContext context;
    if (context.stream == nullptr ||
        ZSTD_isError(ZSTD_DCtx_setParameter(context.stream, ZSTD_d_windowLogMax, WINDOW_LOG_MAX))) {
        *job->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    ZSTD_inBuffer in{job->in, size_t(n), 0};
    // Whether the bytes so far end where a frame ends: libzstd said 0 (frame done) and
    // has taken no byte of another frame since.
    bool at_frame_end = false;
    const unsigned char *frame = job->in; // where the current frame began, if in these bytes
    bool any = n > 0;
    for (;;) {
        if (in.pos == in.size) {
            n = decode_read(job);
            if (n < 0)
                return ZipReadStatus::truncated;
            if (n == 0)
                break;
            in = {job->in, size_t(n), 0};
            frame = at_frame_end ? job->in : nullptr;
        }
        // Decode until the input is used up and no output is held back (a full output
        // buffer may leave some inside libzstd).
        ZSTD_outBuffer out{job->out, ZIPREAD_CHUNK, ZIPREAD_CHUNK};
        while (in.pos < in.size || out.pos == out.size) {
            size_t taken = in.pos;
            out = {job->out, ZIPREAD_CHUNK, 0};
            size_t rc = ZSTD_decompressStream(context.stream, &out, &in);
            if (ZSTD_isError(rc))
                return invalid(job, rc, in, frame);
            if (rc == 0) {
                at_frame_end = true;
                frame = job->in + in.pos;
            } else if (in.pos > taken || out.pos > 0)
                at_frame_end = false;
            status = decode_emit(job, job->out, out.pos);
            if (status != ZipReadStatus::ok)
                return status;
            if (in.pos == taken && out.pos == 0)
                break; // needs more input
        }
    }
    if (!any || !at_frame_end) {
        *job->error = "the compressed data ends too early";
        return ZipReadStatus::corrupt;
    }
    return ZipReadStatus::ok;
}
