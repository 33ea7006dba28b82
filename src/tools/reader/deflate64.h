// A decoder of Deflate64 ("enhanced deflate", ZIP method 9): deflate with a 64 KiB
// window, distance codes 30 and 31 (up to 65,536 back) and length code 285 taking
// 16 extra bits (lengths up to 65,538). No packaged library decodes it.
//
// The decoder pulls compressed bytes through io.fill and pushes what it decodes
// through io.flush in pieces; it keeps the last 64 KiB and about 256 KiB of output,
// whatever the stream declares, and stops at the first fault. It never reads past the
// bytes fill gives it, and whatever follows the final block is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

struct Deflate64Io {
    // Points *data at the next compressed bytes; their count, 0 at the end of the
    // input, -1 when the input cannot be read.
    int64_t (*fill)(void *context, const unsigned char **data);
    // Receives decoded bytes in order; 0 to go on, anything else stops the decoder.
    int (*flush)(void *context, const unsigned char *data, size_t length);
    void *context;
};

enum class Deflate64Result {
    ok,         // the final block ended; every byte was flushed
    corrupt,    // not a valid Deflate64 stream (*why says what)
    truncated,  // the input ended before the final block did
    read_error, // fill returned -1
    stopped,    // flush returned non-zero
};

// Decodes one stream. *why gets a short static text for corrupt and truncated.
Deflate64Result deflate64_decode(const Deflate64Io &io, const char **why);
