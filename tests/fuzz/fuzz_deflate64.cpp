// Fuzz target: the Deflate64 decoder fed arbitrary bytes as a compressed stream. The
// first byte chooses how the input is handed over (in pieces of 1 to 256 bytes, or
// whole), so the refills at every bit position are tried; the output is refused past
// 8 MiB, which must stop the decoder cleanly. Whatever the result, the decoder says
// why it failed and never gives more output than it was allowed.
#include "tests/fuzz/fuzz_common.h"

#include "tools/reader/deflate64.h"

#include <cstdint>
#include <cstring>

namespace
{

constexpr size_t OUTPUT_LIMIT = 8u << 20;

struct Feed {
    const uint8_t *data;
    size_t size, at, piece;
    size_t produced;
    uint8_t last; // touches the output, so a bad pointer shows under ASan
};

int64_t fill(void *context, const unsigned char **data)
{
    Feed *f = static_cast<Feed *>(context);
    size_t n = f->size - f->at < f->piece ? f->size - f->at : f->piece;
    *data = f->data + f->at;
    f->at += n;
    return int64_t(n);
}

int flush(void *context, const unsigned char *data, size_t length)
{
    Feed *f = static_cast<Feed *>(context);
    FUZZ_CHECK(length > 0, "no empty flushes");
    if (f->produced + length > OUTPUT_LIMIT)
        return 1;
    f->produced += length;
    f->last ^= data[0] ^ data[length - 1];
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t piece = data[0] == 0 ? size : size_t(data[0]);
    Feed feed{data + 1, size - 1, 0, piece, 0, 0};
    Deflate64Io io{fill, flush, &feed};
    const char *why = nullptr;
    Deflate64Result result = deflate64_decode(io, &why);
    FUZZ_CHECK(feed.produced <= OUTPUT_LIMIT, "output within what was allowed");
    if (result == Deflate64Result::corrupt || result == Deflate64Result::truncated)
        FUZZ_CHECK(why != nullptr && strlen(why) > 0, "a failure says why");
    FUZZ_CHECK(result != Deflate64Result::read_error, "no read error was given");
    return 0;
}
