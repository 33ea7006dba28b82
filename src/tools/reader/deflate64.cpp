// The Deflate64 decoder (see deflate64.h). Canonical Huffman codes are decoded with a
// 10-bit lookup table and, for the few longer codes, the code counts by length. Output
// goes into one buffer that keeps the 64 KiB window in front of what is not flushed
// yet; when a match would not fit, the new part is flushed and the window moved down.
#include "tools/reader/deflate64.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{

constexpr unsigned MAX_BITS = 15;
constexpr unsigned FAST_BITS = 10;
constexpr size_t WINDOW = 65536;
constexpr size_t MAX_MATCH = 65538;
constexpr size_t OUT_CAP = 4 * WINDOW + MAX_MATCH;
constexpr unsigned LITLEN_CODES = 288;
constexpr unsigned DIST_CODES = 32;
constexpr unsigned END_OF_BLOCK = 256;

const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
const uint32_t DIST_BASE[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                17,   25,   33,   49,    65,    97,    129,   193,
                                257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t DIST_EXTRA[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
const uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// One canonical Huffman code.
struct Huffman {
    uint16_t count[MAX_BITS + 1];   // number of codes of each length
    uint16_t symbol[LITLEN_CODES];  // symbols ordered by code
    uint16_t fast[1u << FAST_BITS]; // (length << 9) | symbol for codes up to FAST_BITS; 0 else
};

// false when the lengths over-subscribe the code. An incomplete code is accepted: a
// bit pattern without a symbol is refused when it is met.
bool build(Huffman *h, const uint8_t *lengths, unsigned n)
{
    memset(h->count, 0, sizeof h->count);
    memset(h->fast, 0, sizeof h->fast);
    for (unsigned s = 0; s < n; s++)
        h->count[lengths[s]]++;
    h->count[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= MAX_BITS; len++) {
        left = left * 2 - h->count[len];
        if (left < 0)
            return false;
    }
    uint16_t offset[MAX_BITS + 2];
    uint32_t next_code[MAX_BITS + 2];
    offset[1] = 0;
    next_code[1] = 0;
    for (unsigned len = 1; len <= MAX_BITS; len++) {
        offset[len + 1] = uint16_t(offset[len] + h->count[len]);
        next_code[len + 1] = (next_code[len] + h->count[len]) << 1;
    }
    for (unsigned s = 0; s < n; s++) {
        unsigned len = lengths[s];
        if (len == 0)
            continue;
        h->symbol[offset[len]++] = uint16_t(s);
        uint32_t code = next_code[len]++;
        if (len > FAST_BITS)
            continue;
        uint32_t reversed = 0;
        for (unsigned i = 0; i < len; i++)
            reversed |= ((code >> i) & 1u) << (len - 1 - i);
        for (uint32_t i = reversed; i < (1u << FAST_BITS); i += 1u << len)
            h->fast[i] = uint16_t(len << 9 | s);
    }
    return true;
}

struct Decoder {
    const Deflate64Io *io;
    const char **why;
    // Input: the bytes fill gave and the bit buffer taken from them (lowest bit first).
    const unsigned char *next = nullptr;
    size_t avail = 0;
    bool input_ended = false;
    uint64_t bits = 0;
    unsigned count = 0;
    // Output: [0, pos) holds the window and the part not flushed yet, [flushed, pos).
    unsigned char out[OUT_CAP];
    size_t pos = 0, flushed = 0;
    uint64_t total = 0; // bytes decoded so far
    Huffman litlen, dist;
    // The first fault; once set, reads give zeros and every loop ends.
    Deflate64Result result = Deflate64Result::ok;
};

constexpr unsigned NO_SYMBOL = 0xffff;

// Notes the first fault; false, for the caller to return.
bool fail(Decoder *d, Deflate64Result result, const char *why)
{
    if (d->result != Deflate64Result::ok)
        return false;
    d->result = result;
    if (why != nullptr)
        *d->why = why;
    return false;
}

bool failed(const Decoder *d)
{
    return d->result != Deflate64Result::ok;
}

// Makes at least n bits (n <= 32) available when the input has them; at the input's
// end fewer may remain (then the caller checks what it uses).
void fill_bits(Decoder *d, unsigned n)
{
    while (d->count < n) {
        if (d->avail == 0) {
            if (d->input_ended)
                return;
            int64_t got = d->io->fill(d->io->context, &d->next);
            if (got < 0) {
                fail(d, Deflate64Result::read_error, nullptr);
                d->input_ended = true;
                return;
            }
            if (got == 0) {
                d->input_ended = true;
                return;
            }
            d->avail = size_t(got);
        }
        while (d->count <= 56 && d->avail > 0) {
            d->bits |= uint64_t(*d->next++) << d->count;
            d->count += 8;
            d->avail--;
        }
    }
}

// The next n bits (n <= 32); 0 after a fault.
uint32_t take_bits(Decoder *d, unsigned n)
{
    if (n == 0)
        return 0;
    fill_bits(d, n);
    if (d->count < n) {
        fail(d, Deflate64Result::truncated, "the compressed data ends too early");
        return 0;
    }
    uint32_t v = uint32_t(d->bits & ((1ull << n) - 1));
    d->bits >>= n;
    d->count -= n;
    return v;
}

// The next symbol of code h; NO_SYMBOL after a fault.
unsigned decode_symbol(Decoder *d, const Huffman *h)
{
    fill_bits(d, MAX_BITS);
    unsigned entry = h->fast[d->bits & ((1u << FAST_BITS) - 1)];
    unsigned len, symbol;
    if (entry != 0) {
        len = entry >> 9;
        symbol = entry & 0x1ff;
    } else {
        // A longer code: walk the lengths, one bit at a time.
        int code = 0, first = 0, index = 0;
        for (len = 1; len <= MAX_BITS; len++) {
            code |= int((d->bits >> (len - 1)) & 1u);
            int n = h->count[len];
            if (code - first < n)
                break;
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        if (len > MAX_BITS) {
            if (d->count < MAX_BITS)
                fail(d, Deflate64Result::truncated, "the compressed data ends too early");
            fail(d, Deflate64Result::corrupt, "a bit pattern that is no Huffman code");
            return NO_SYMBOL;
        }
        symbol = h->symbol[index + (code - first)];
    }
    if (len > d->count) {
        fail(d, Deflate64Result::truncated, "the compressed data ends too early");
        return NO_SYMBOL;
    }
    d->bits >>= len;
    d->count -= len;
    return symbol;
}

bool flush_output(Decoder *d)
{
    if (d->pos > d->flushed &&
        d->io->flush(d->io->context, d->out + d->flushed, d->pos - d->flushed) != 0)
        return fail(d, Deflate64Result::stopped, nullptr);
    d->flushed = d->pos;
    return true;
}

// Makes room for n more bytes (n <= MAX_MATCH) after the window; false when the
// output was refused.
bool make_room(Decoder *d, size_t n)
{
    if (d->pos + n <= OUT_CAP)
        return true;
    if (!flush_output(d))
        return false;
    if (d->pos > WINDOW) {
        memmove(d->out, d->out + d->pos - WINDOW, WINDOW);
        d->pos = d->flushed = WINDOW;
    }
    return true;
}

void stored_block(Decoder *d)
{
    take_bits(d, d->count % 8); // to the byte boundary
    uint32_t len = take_bits(d, 16);
    uint32_t nlen = take_bits(d, 16);
    if (failed(d))
        return;
    if ((len ^ 0xffffu) != nlen) {
        fail(d, Deflate64Result::corrupt, "a stored block's length is damaged");
        return;
    }
    if (!make_room(d, len))
        return;
    // First the whole bytes already in the bit buffer, then straight from the input.
    while (len > 0 && d->count >= 8) {
        d->out[d->pos++] = uint8_t(d->bits);
        d->bits >>= 8;
        d->count -= 8;
        len--;
    }
    while (len > 0) {
        if (d->avail == 0) {
            fill_bits(d, 8); // pulls more input into the (empty) bit buffer
            if (d->count < 8) {
                fail(d, Deflate64Result::truncated, "the compressed data ends too early");
                return;
            }
            d->out[d->pos++] = uint8_t(d->bits);
            d->bits >>= 8;
            d->count -= 8;
            len--;
            while (len > 0 && d->count >= 8) {
                d->out[d->pos++] = uint8_t(d->bits);
                d->bits >>= 8;
                d->count -= 8;
                len--;
            }
            continue;
        }
        size_t n = len < d->avail ? len : d->avail;
        memcpy(d->out + d->pos, d->next, n);
        d->pos += n;
        d->next += n;
        d->avail -= n;
        len -= uint32_t(n);
    }
}

void fixed_tables(Huffman *litlen, Huffman *dist)
{
    static const struct Fixed {
        Huffman litlen, dist;
        Fixed()
        {
            uint8_t lengths[LITLEN_CODES];
            for (unsigned s = 0; s < LITLEN_CODES; s++)
                lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            build(&litlen, lengths, LITLEN_CODES);
            memset(lengths, 5, DIST_CODES);
            build(&dist, lengths, DIST_CODES);
        }
    } fixed;
    *litlen = fixed.litlen;
    *dist = fixed.dist;
}

void dynamic_tables(Decoder *d)
{
    unsigned nlen = take_bits(d, 5) + 257;
    unsigned ndist = take_bits(d, 5) + 1;
    unsigned ncode = take_bits(d, 4) + 4;
    uint8_t lengths[LITLEN_CODES + DIST_CODES] = {};
    for (unsigned i = 0; i < ncode; i++)
        lengths[CODE_LENGTH_ORDER[i]] = uint8_t(take_bits(d, 3));
    Huffman code_lengths;
    if (!build(&code_lengths, lengths, 19)) {
        fail(d, Deflate64Result::corrupt, "the code length code is over-subscribed");
        return;
    }
    memset(lengths, 0, sizeof lengths);
    unsigned i = 0;
    while (i < nlen + ndist && !failed(d)) {
        unsigned symbol = decode_symbol(d, &code_lengths);
        if (symbol == NO_SYMBOL)
            return;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        unsigned repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) {
                fail(d, Deflate64Result::corrupt, "a repeated length with none before it");
                return;
            }
            value = lengths[i - 1];
            repeat = 3 + take_bits(d, 2);
        } else if (symbol == 17) {
            repeat = 3 + take_bits(d, 3);
        } else {
            repeat = 11 + take_bits(d, 7);
        }
        if (i + repeat > nlen + ndist) {
            fail(d, Deflate64Result::corrupt, "the code lengths run past their count");
            return;
        }
        while (repeat-- > 0)
            lengths[i++] = value;
    }
    if (failed(d))
        return;
    if (lengths[END_OF_BLOCK] == 0)
        fail(d, Deflate64Result::corrupt, "no code for the end of the block");
    else if (!build(&d->litlen, lengths, nlen) || !build(&d->dist, lengths + nlen, ndist))
        fail(d, Deflate64Result::corrupt, "a Huffman code is over-subscribed");
}

void compressed_block(Decoder *d)
{
    for (;;) {
        unsigned symbol = decode_symbol(d, &d->litlen);
        if (symbol < 256) {
            if (!make_room(d, 1))
                return;
            d->out[d->pos++] = uint8_t(symbol);
            d->total++;
            continue;
        }
        if (symbol == END_OF_BLOCK || symbol == NO_SYMBOL)
            return;
        symbol -= 257;
        if (symbol >= 29) {
            fail(d, Deflate64Result::corrupt, "an invalid length code");
            return;
        }
        size_t length = LENGTH_BASE[symbol] + take_bits(d, LENGTH_EXTRA[symbol]);
        unsigned dist_symbol = decode_symbol(d, &d->dist);
        if (dist_symbol == NO_SYMBOL)
            return;
        if (dist_symbol >= DIST_CODES) {
            fail(d, Deflate64Result::corrupt, "an invalid distance code");
            return;
        }
        size_t distance = DIST_BASE[dist_symbol] + take_bits(d, DIST_EXTRA[dist_symbol]);
        if (failed(d))
            return;
        if (distance > d->total || distance > WINDOW) {
            fail(d, Deflate64Result::corrupt, "a distance reaches before the start");
            return;
        }
        if (!make_room(d, length))
            return;
        unsigned char *to = d->out + d->pos;
        const unsigned char *from = to - distance;
        if (distance >= length) {
            memcpy(to, from, length);
        } else {
            for (size_t k = 0; k < length; k++)
                to[k] = from[k];
        }
        d->pos += length;
        d->total += length;
    }
}

} // namespace

Deflate64Result deflate64_decode(const Deflate64Io &io, const char **why)
{
    const char *unused = nullptr;
    std::unique_ptr<Decoder> owner(new (std::nothrow) Decoder);
    Decoder *d = owner.get();
    if (d == nullptr) {
        if (why != nullptr)
            *why = "out of memory";
        return Deflate64Result::corrupt;
    }
    d->io = &io;
    d->why = why != nullptr ? why : &unused;
    bool last = false;
    while (!last && !failed(d)) {
        last = take_bits(d, 1) != 0;
        unsigned type = take_bits(d, 2);
        if (failed(d))
            break;
        if (type == 0) {
            size_t before = d->pos;
            stored_block(d);
            d->total += d->pos - before;
        } else if (type == 1) {
            fixed_tables(&d->litlen, &d->dist);
            compressed_block(d);
        } else if (type == 2) {
            dynamic_tables(d);
            if (!failed(d))
                compressed_block(d);
        } else {
            fail(d, Deflate64Result::corrupt, "a block of the reserved type 3");
        }
    }
    if (!failed(d))
        flush_output(d);
    return d->result;
}
