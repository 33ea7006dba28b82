// The Deflate64 decoder on streams written bit by bit here, where each shows one thing
// deflate lacks (length code 285 with 16 extra bits, distance codes 30 and 31) or one
// way a stream can be wrong. Archives from 7-Zip are decoded in test_methods.py.
#include <gtest/gtest.h>

#include "tools/reader/deflate64.h"

#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// Writes a deflate bit stream, lowest bit first.
struct BitWriter {
    Bytes out;
    unsigned used = 0; // bits used in the last byte
    void bits(uint32_t value, unsigned n)
    {
        for (unsigned i = 0; i < n; i++) {
            // A byte is appended only when a bit needs it, so a stream that ends on a byte
            // boundary has no stray zero byte behind it.
            if (used == 0)
                out.push_back(0);
            out.back() |= uint8_t(((value >> i) & 1u) << used);
            used = (used + 1) % 8;
        }
    }
    // A Huffman code: its bits go most significant first.
    void code(uint32_t value, unsigned n)
    {
        // The top bit goes out first, the reverse of bits(): code(1, 5) writes 0, 0, 0, 0, 1.
        for (unsigned i = n; i-- > 0;)
            bits((value >> i) & 1u, 1);
    }
    // A symbol of the fixed literal/length code.
    void fixed(unsigned symbol)
    {
        // Each range has its own first code: 'a' (97) is 0x91 in 8 bits, 256 is seven zero bits,
        // 285 is 0xc5 in 8 bits. Symbol 286 can be written too, which the fault cases use.
        if (symbol < 144)
            code(0x30 + symbol, 8);
        else if (symbol < 256)
            code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            code(symbol - 256, 7);
        else
            code(0xc0 + symbol - 280, 8);
    }
    // The length field has 16 bits, so data may hold at most 65,535 bytes; a longer block would
    // get a wrong length.
    void stored(const Bytes &data, bool last)
    {
        bits(last ? 1 : 0, 1);
        bits(0, 2);
        // The skipped bits are already zero. With used at 0 the next bits() call opens a new byte,
        // so a block may follow the raw bytes directly.
        used = 0; // to the byte boundary
        unsigned n = unsigned(data.size());
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), data.begin(), data.end());
    }
};

struct Decoded {
    Deflate64Result result;
    Bytes output;
    std::string why;
};

// The state behind the void pointer that both callbacks receive.
struct Feed {
    const Bytes *input;
    size_t at, piece;
    Bytes output;
    size_t stop_after; // refuse output beyond this many bytes
};

// Decodes input handed over in pieces of piece bytes.
Decoded decode(const Bytes &input, size_t piece = 1u << 16, size_t stop_after = SIZE_MAX)
{
    Feed feed{&input, 0, piece, {}, stop_after};
    Deflate64Io io{[](void *c, const unsigned char **data) -> int64_t {
                       Feed *f = static_cast<Feed *>(c);
                       // Once the input is used up n is 0, which tells the decoder that no more
                       // will come.
                       size_t n = std::min(f->piece, f->input->size() - f->at);
                       *data = f->input->data() + f->at;
                       f->at += n;
                       return int64_t(n);
                   },
                   [](void *c, const unsigned char *data, size_t length) {
                       Feed *f = static_cast<Feed *>(c);
                       // A chunk that would pass the limit is refused whole, so output never holds
                       // more than stop_after bytes.
                       if (f->output.size() + length > f->stop_after)
                           return 1;
                       f->output.insert(f->output.end(), data, data + length);
                       return 0;
                   },
                   &feed};
    const char *why = "";
    Deflate64Result result = deflate64_decode(io, &why);
    return {result, feed.output, why};
}

Bytes random_bytes(size_t n, unsigned seed)
{
    // A set seed gives the same bytes on each run, and random content makes a copy from a wrong
    // distance show up as a mismatch.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (unsigned char &c : b)
        c = uint8_t(rng());
    return b;
}

TEST(Deflate64, LengthCode285TakesSixteenExtraBits)
{
    BitWriter w;
    w.bits(1, 1); // final
    w.bits(1, 2); // fixed codes
    w.fixed('a');
    w.fixed(285);
    w.bits(65535, 16); // length 3 + 65535
    w.code(0, 5);      // distance 1
    w.fixed(256);
    // With one byte per piece the 16 extra bits must span several reads, so the decoder has to
    // keep a partly read field across them.
    for (size_t piece : {size_t(1), size_t(7), size_t(1) << 16}) {
        Decoded r = decode(w.out, piece);
        ASSERT_EQ(r.result, Deflate64Result::ok) << r.why;
        EXPECT_EQ(r.output, Bytes(65539, 'a')) << piece;
    }
}

TEST(Deflate64, DistanceCodes30And31ReachBeyond32KiB)
{
    // The history must be longer than the farthest distance used. The matches start at offsets
    // 20,000 (60,000 - 40,000) and 10,000 (60,100 - 50,100).
    Bytes history = random_bytes(60000, 1);
    BitWriter w;
    w.stored(history, false);
    w.bits(1, 1);
    w.bits(1, 2);
    // 100 bytes from 40,000 back (code 30: 32769 + 14 bits), 42 from 50,100 (code 31).
    w.fixed(257 + 22); // length code 279: 99 + 4 bits
    w.bits(100 - 99, 4);
    w.code(30, 5);
    w.bits(40000 - 32769, 14);
    w.fixed(257 + 16); // length code 273: 35 + 3 bits
    w.bits(42 - 35, 3);
    w.code(31, 5);
    w.bits(50100 - 49153, 14);
    w.fixed(256);
    Decoded r = decode(w.out);
    ASSERT_EQ(r.result, Deflate64Result::ok) << r.why;
    Bytes expected = history;
    // The vector grows with each push, so the same distance from its end moves one byte forward
    // each time, just as a match copies.
    for (int i = 0; i < 100; i++)
        expected.push_back(expected[expected.size() - 40000]);
    for (int i = 0; i < 42; i++)
        expected.push_back(expected[expected.size() - 50100]);
    EXPECT_EQ(r.output, expected);
}

TEST(Deflate64, LongOutputPassesThroughTheWindowIntact)
{
    // Many stored blocks and matches across the buffer's moves.
    Bytes expected;
    BitWriter w;
    for (unsigned block = 0; block < 20; block++) {
        // Two halves, because one stored block cannot hold the 65,536 bytes that the match below
        // reaches back. Already in the first round 66,000 bytes precede it, so it starts at offset
        // 464.
        for (unsigned half = 0; half < 2; half++) {
            Bytes part = random_bytes(33000 + block, 2 * block + half);
            w.stored(part, false);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        w.bits(0, 1);
        w.bits(1, 2);
        w.fixed(285);
        w.bits(60000 - 3, 16);
        w.code(31, 5);
        w.bits(65536 - 49153, 14); // the farthest distance: 65,536
        for (int i = 0; i < 60000; i++)
            expected.push_back(expected[expected.size() - 65536]);
        w.fixed(256);
    }
    // No block so far was marked final; this empty one ends the stream without adding output.
    w.stored({}, true);
    Decoded r = decode(w.out, 4096);
    ASSERT_EQ(r.result, Deflate64Result::ok) << r.why;
    EXPECT_EQ(r.output, expected);
}

TEST(Deflate64, FaultsAreReportedNotRead)
{
    struct Case {
        const char *what;
        Bytes stream;
        Deflate64Result expected;
    };
    std::vector<Case> cases;
    {
        BitWriter w; // a distance before the first byte
        // Length 3 at distance 2, when only the single 'a' has been written.
        w.bits(1, 1), w.bits(1, 2), w.fixed('a'), w.fixed(257), w.code(1, 5), w.fixed(256);
        cases.push_back({"distance before start", w.out, Deflate64Result::corrupt});
    }
    {
        BitWriter w;
        w.bits(1, 1), w.bits(3, 2);
        cases.push_back({"reserved block type", w.out, Deflate64Result::corrupt});
    }
    {
        BitWriter w;
        w.stored(Bytes(10, 'x'), true);
        // Byte 0 is the block header and bytes 1 and 2 are the length, so this turns 10 into 266
        // while the complement still belongs to 10.
        w.out[2] ^= 1; // NLEN no longer the complement
        cases.push_back({"stored length damaged", w.out, Deflate64Result::corrupt});
    }
    {
        BitWriter w;
        // The fixed code has a bit pattern for 286, but no length is assigned to it.
        w.bits(1, 1), w.bits(1, 2), w.fixed('a'), w.fixed(286);
        cases.push_back({"length code 286", w.out, Deflate64Result::corrupt});
    }
    {
        BitWriter w; // dynamic block whose code length code is over-subscribed
        // The last count, 0, means four code lengths follow. Each is set to 1, yet only two codes
        // of one bit can exist.
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(0, 4);
        for (int i = 0; i < 4; i++)
            w.bits(1, 3);
        cases.push_back({"over-subscribed code", w.out, Deflate64Result::corrupt});
    }
    {
        BitWriter w; // no final block
        // The block itself is whole; the input ends where the next block header should begin.
        w.stored(Bytes(100, 'x'), false);
        cases.push_back({"no final block", w.out, Deflate64Result::truncated});
    }
    {
        BitWriter w;
        w.stored(Bytes(100, 'x'), true);
        w.out.resize(w.out.size() - 1);
        cases.push_back({"stored block cut", w.out, Deflate64Result::truncated});
    }
    cases.push_back({"empty input", {}, Deflate64Result::truncated});
    for (const Case &c : cases) {
        // The verdict must not depend on how the input is cut up, so each stream runs bytewise and
        // in one piece.
        for (size_t piece : {size_t(1), size_t(1) << 16}) {
            Decoded r = decode(c.stream, piece);
            EXPECT_EQ(r.result, c.expected) << c.what;
            EXPECT_FALSE(r.why.empty()) << c.what;
        }
    }
}

TEST(Deflate64, RefusedOutputStopsTheDecoder)
{
    BitWriter w;
    w.bits(1, 1), w.bits(1, 2), w.fixed('a'), w.fixed(285), w.bits(65535, 16), w.code(0, 5);
    w.fixed(285), w.bits(65535, 16), w.code(0, 5);
    w.fixed(285), w.bits(65535, 16), w.code(0, 5);
    w.fixed(285), w.bits(65535, 16), w.code(0, 5);
    w.fixed(285), w.bits(65535, 16), w.code(0, 5), w.fixed(256);
    // The stream yields 327,691 bytes, so a limit of 1,000 is passed however the decoder divides
    // its output.
    Decoded r = decode(w.out, 1u << 16, 1000);
    EXPECT_EQ(r.result, Deflate64Result::stopped);
    // The same stream without a limit decodes fully, which shows that the refusal alone caused the
    // stop.
    Decoded whole = decode(w.out);
    ASSERT_EQ(whole.result, Deflate64Result::ok) << whole.why;
    EXPECT_EQ(whole.output.size(), 1u + 5 * 65538);
}

} // namespace
