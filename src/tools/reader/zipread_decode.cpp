// The choice of decoder by method number, and what every decoder shares: counting
// and checking the bytes it yields, and reading the compressed bytes in pieces.
#include "tools/reader/zipread_decode.h"

#include <libdeflate.h>

namespace
{

using Decoder = ZipReadStatus (*)(DecodeJob *);

// Stored (0) and deflated (8) members are read in zipread_data.cpp itself.
Decoder decoder_of(uint16_t method)
{
    switch (method) {
    case 9:
        return decode_deflate64;
    case 12:
        return decode_bzip2;
    case 14:
        return decode_lzma;
    case 93:
        return decode_zstd;
    case 95:
        return decode_xz;
    case 98:
        return decode_ppmd;
    default:
        // Null marks a method without a decoder; zipread_method_supported and zipread_decode both
        // test for it, so a new case above serves both.
        return nullptr;
    }
}

} // namespace

bool zipread_method_supported(uint16_t method)
{
    // decoder_of returns null for 0 and 8, so they have to be accepted by number here.
    return method == 0 || method == 8 || decoder_of(method) != nullptr;
}

ZipReadStatus zipread_decode(DecodeJob *job)
{
    Decoder decoder = decoder_of(job->member->method);
    if (decoder == nullptr) {
        *job->error = "unsupported compression method " + std::to_string(job->member->method);
        return ZR_UNSUPPORTED;
    }
    return decoder(job);
}

ZipReadStatus decode_emit(DecodeJob *job, const unsigned char *data, size_t length)
{
    // An empty piece is no error, and the sink is not called for it.
    if (length == 0)
        return ZR_OK;
    // Counting comes before the sink, so a piece that crosses the declared size is refused whole:
    // with 100 declared and 90 produced, a piece of 20 makes 110 and none of it is passed on.
    job->produced += length;
    if (job->produced > job->member->size) {
        *job->error =
            "yields more bytes than the " + std::to_string(job->member->size) + " it declares";
        return ZR_CORRUPT;
    }
    job->crc = libdeflate_crc32(job->crc, data, length);
    if (job->sink != nullptr && job->sink(job->sink_context, data, length) != 0)
        return ZR_SINK;
    return ZR_OK;
}

int64_t decode_read(DecodeJob *job)
{
    return job->read(job->read_context, job->in, ZIPREAD_CHUNK);
}

uint64_t decode_window_used(const DecodeJob *job, uint64_t window)
{
    uint64_t declared = job->member->size;
    // Adding 2^20 - 1 and clearing the low 20 bits rounds up to a whole MiB: 1500000 becomes
    // 2097152, and 0 stays 0. Sizes above the limit are cut first, so the addition cannot
    // overflow.
    uint64_t rounded = declared > DECODE_WINDOW_LIMIT
                           ? DECODE_WINDOW_LIMIT
                           : (declared + (1u << 20) - 1) & ~uint64_t((1u << 20) - 1);
    uint64_t used = window < rounded ? window : rounded;
    return used < DECODE_WINDOW_LIMIT ? used : DECODE_WINDOW_LIMIT;
}

ZipReadStatus decode_reserve(DecodeJob *job, uint64_t need)
{
    // Never wait while holding: what this member took before goes back first.
    decode_budget_give(job->hold->bytes);
    // Zeroed before the take, so a refusal below leaves the hold claiming nothing that was already
    // given back.
    job->hold->bytes = 0;
    if (!decode_budget_take(need)) {
        *job->error = "needs " + decode_size_text(need) + " of memory, more than the " +
                      decode_size_text(DECODE_BUDGET) + " all readers share";
        return ZR_MEMORY;
    }
    job->hold->bytes = need;
    return ZR_OK;
}

ZipReadStatus decode_refuse(DecodeJob *job, const char *what, uint64_t need)
{
    *job->error = std::string("needs a ") + decode_size_text(need) + " " + what +
                  ", more than the " + decode_size_text(DECODE_WINDOW_LIMIT) + " allowed";
    return ZR_MEMORY;
}
