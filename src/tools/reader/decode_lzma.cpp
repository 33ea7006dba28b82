// LZMA (method 14) and XZ (method 95) members, decoded with liblzma.
//
// An LZMA member starts with a 4-byte header of its own (the encoder's version and
// the size of the properties, 5) and the LZMA properties (lc/lp/pb and the dictionary
// size); the raw LZMA1 stream follows, with or without an end marker. It is decoded
// as LZMA1 of the declared size that may end in a marker. The dictionary is never
// made larger than the member (no match can reach further back than its start); one
// still larger than DECODE_WINDOW_LIMIT is refused. An XZ member is a whole .xz stream
// with its own checks; liblzma refuses a block whose dictionary passes the limit, and
// since a dictionary is written only as output is made, the member takes from the
// shared budget no more than it declares.
#include "tools/reader/zipread_decode_private.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// The memory limit given liblzma's .xz decoder: the dictionary limit and room for what
// it counts besides (its coders' states, well under 1 MiB).
constexpr uint64_t XZ_MEMORY_LIMIT = DECODE_WINDOW_LIMIT + (1ull << 20);

// Runs the coder over the member's remaining input; first_in holds bytes already read.
ZipReadStatus run(DecodeJob *job, lzma_stream *zs, const unsigned char *first_in,
                  size_t first_length)
{
    zs->next_in = first_in;
    zs->avail_in = first_length;
    bool input_done = false;
    for (;;) {
        if (zs->avail_in == 0 && !input_done) {
            int64_t n = decode_read(job);
            if (n < 0)
                return ZipReadStatus::truncated;
            input_done = n == 0;
            zs->next_in = job->in;
            zs->avail_in = size_t(n);
        }
        zs->next_out = job->out;
        zs->avail_out = ZIPREAD_CHUNK;
        lzma_ret rc = lzma_code(zs, input_done ? LZMA_FINISH : LZMA_RUN);
        ZipReadStatus status = decode_emit(job, job->out, ZIPREAD_CHUNK - zs->avail_out);
        if (status != ZipReadStatus::ok)
            return status;
        switch (rc) {
        case LZMA_OK:
            continue;
        case LZMA_STREAM_END:
            return ZipReadStatus::ok;
        case LZMA_BUF_ERROR:
            *job->error = "the compressed data ends too early";
            return ZipReadStatus::corrupt;
        case LZMA_MEM_ERROR:
            *job->error = "out of memory";
            return ZipReadStatus::corrupt;
        case LZMA_MEMLIMIT_ERROR:
            // What liblzma needs: the block's dictionary and its small tables.
            return decode_refuse(job, "dictionary", lzma_memusage(zs));
        case LZMA_OPTIONS_ERROR:
        case LZMA_UNSUPPORTED_CHECK:
            *job->error = "an XZ or LZMA option this program does not know";
            return ZipReadStatus::unsupported;
        default:
            *job->error = "invalid compressed data";
            return ZipReadStatus::corrupt;
        }
    }
}

} // namespace

ZipReadStatus decode_lzma(DecodeJob *job)
{
    // The header: version (2 bytes), properties size (2 bytes, 5), properties (5 bytes).
    unsigned char header[9];
    size_t have = 0;
    int64_t n = 0;
    while (have < sizeof header) {
        n = decode_read(job);
        if (n < 0)
            return ZipReadStatus::truncated;
        if (n == 0)
            break;
        // Keep what follows the header for the coder: it sits in job->in.
        size_t take = std::min(sizeof header - have, size_t(n));
        memcpy(header + have, job->in, take);
        have += take;
        if (have == sizeof header) {
            memmove(job->in, job->in + take, size_t(n) - take);
            n = int64_t(size_t(n) - take);
            break;
        }
    }
    if (have < sizeof header || header[2] != 5 || header[3] != 0) {
        *job->error = "invalid LZMA header";
        return ZipReadStatus::corrupt;
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, header + 4, 5) != LZMA_OK) {
        *job->error = "invalid LZMA properties";
        return ZipReadStatus::corrupt;
    }
    // liblzma made the options with malloc; they go when this call ends.
    struct FreeOptions {
        void operator()(lzma_options_lzma *p) const { free(p); }
    };
    std::unique_ptr<lzma_options_lzma, FreeOptions> owned(
        static_cast<lzma_options_lzma *>(filters[0].options));
    lzma_options_lzma *options = owned.get();
    uint64_t size = job->member->size;
    if (options->dict_size > size)
        options->dict_size = uint32_t(size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : size);
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options, size);
    lzma_stream zs = LZMA_STREAM_INIT;
    ZipReadStatus status =
        options->dict_size > DECODE_WINDOW_LIMIT
            ? decode_refuse(job, "dictionary", options->dict_size)
            : decode_reserve(job, lzma_raw_decoder_memusage(filters) + DECODE_OVERHEAD);
    if (status == ZipReadStatus::ok && lzma_raw_decoder(&zs, filters) != LZMA_OK) {
        *job->error = "invalid LZMA properties";
        status = ZipReadStatus::corrupt;
    } else if (status == ZipReadStatus::ok) {
        status = run(job, &zs, job->in, size_t(n));
    }
    lzma_end(&zs);
    return status;
}

ZipReadStatus decode_xz(DecodeJob *job)
{
    ZipReadStatus status =
        decode_reserve(job, decode_window_used(job, DECODE_WINDOW_LIMIT) + DECODE_OVERHEAD);
    if (status != ZipReadStatus::ok)
        return status;
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&zs, XZ_MEMORY_LIMIT, LZMA_CONCATENATED) != LZMA_OK) {
        *job->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    status = run(job, &zs, nullptr, 0);
    lzma_end(&zs);
    return status;
}
