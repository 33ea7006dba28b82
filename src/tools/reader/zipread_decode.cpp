// The choice of decoder by method number (the rows of zipread_methods_private.h), and what every
// decoder shares: counting and checking the bytes it yields, and reading the compressed bytes in
// pieces.
#include "tools/reader/zipread_decode_private.h"

#include <libdeflate.h>

namespace
{

using Decoder = ZipReadStatus (*)(DecodeJob *);

struct MethodDecoder {
    uint16_t number;
    Decoder decoder;
};

// The self-extractor's reader is built without the files of the decoders it does not
// carry: for it, those rows have none.
#ifdef KELVA_READER_SFX
#define ZIPREAD_METHOD(number, column, full, decoder, in_sfx)                                      \
    {number, (in_sfx) ? (decoder) : nullptr},
#else
#define ZIPREAD_METHOD(number, column, full, decoder, in_sfx) {number, decoder},
#endif
const MethodDecoder DECODERS[] = {
#include "tools/reader/zipread_methods_private.h"
};
#undef ZIPREAD_METHOD

// The row of a method; null for one the reader does not know.
const MethodDecoder *row_of(uint16_t method)
{
    for (const MethodDecoder &row : DECODERS) {
        if (row.number == method)
            return &row;
    }
    return nullptr;
}

} // namespace

bool zipread_method_supported(uint16_t method)
{
    const MethodDecoder *row = row_of(method);
    return row != nullptr && (row->decoder != nullptr || method == ZIP_METHOD_STORED);
}

ZipReadStatus zipread_decode(DecodeJob *job)
{
    const MethodDecoder *row = row_of(job->member->method);
    Decoder decoder = row != nullptr ? row->decoder : nullptr;
    if (decoder == nullptr) {
        *job->error = "unsupported compression method " + std::to_string(job->member->method);
        return ZipReadStatus::unsupported;
    }
    return decoder(job);
}

ZipReadStatus decode_emit(DecodeJob *job, const unsigned char *data, size_t length)
{
    if (length == 0)
        return ZipReadStatus::ok;
    job->produced += length;
    if (job->produced > job->member->size) {
        *job->error =
            "yields more bytes than the " + std::to_string(job->member->size) + " it declares";
        return ZipReadStatus::corrupt;
    }
    job->crc = libdeflate_crc32(job->crc, data, length);
    if (job->sink != nullptr && job->sink(job->sink_context, data, length) != 0)
        return ZipReadStatus::sink;
    return ZipReadStatus::ok;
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
    job->hold->bytes = 0;
    if (!decode_budget_take(need)) {
        *job->error = "needs " + decode_size_text(need) + " of memory, more than the " +
                      decode_size_text(DECODE_BUDGET) + " all readers share";
        return ZipReadStatus::memory;
    }
    job->hold->bytes = need;
    return ZipReadStatus::ok;
}

ZipReadStatus decode_refuse(DecodeJob *job, const char *what, uint64_t need)
{
    *job->error = std::string("needs a ") + decode_size_text(need) + " " + what +
                  ", more than the " + decode_size_text(DECODE_WINDOW_LIMIT) + " allowed";
    return ZipReadStatus::memory;
}
