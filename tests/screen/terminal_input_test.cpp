// Terminal bytes to BIOS key codes and mouse driver events: escape sequences of
// xterm-like terminals, UTF-8 typed characters, SGR and X10 mouse reports, and
// sequences split across reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "terminal/terminal_input.h"
#include "testkit/test_backend.h"
#include "screen/input.h"

namespace
{

std::vector<uint16_t> keys_of(const char *bytes, bool flush = true)
{
    test_screen_begin();
    TerminalDecoder d;
    decoder_reset(&d);
    decoder_feed(&d, reinterpret_cast<const unsigned char *>(bytes), std::strlen(bytes));
    if (flush)
        decoder_flush(&d);
    std::vector<uint16_t> keys;
    while (key_waiting())
        keys.push_back(read_key());
    return keys;
}

TEST(TerminalInput, KeySequences)
{
    struct Case {
        const char *bytes;
        std::vector<uint16_t> keys;
    } cases[] = {
        {"\033[A\033[B\033[C\033[D", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
        {"\033OA\033OD", {KEY_UP, KEY_LEFT}},
        {"\033[H\033[F\033OH\033OF\033[1~\033[4~",
         {KEY_HOME, KEY_END, KEY_HOME, KEY_END, KEY_HOME, KEY_END}},
        {"\033[2~\033[3~\033[5~\033[6~", {KEY_INS, KEY_DEL, KEY_PGUP, KEY_PGDN}},
        {"\033[21~\033OP", {KEY_F10, 0x3B00}},
        {"\033[1;5C", {KEY_RIGHT}},
        {"\r\n\t\x7f\x08\033",
         {KEY_ENTER, KEY_ENTER, KEY_TAB, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ESC}},
        {"yY", {0x1579, 0x1559}},
        {"\033\033", {KEY_ESC, KEY_ESC}},
        {"\xc3\xa9", {0x0082}},            // é is code page 437's 0x82
        {"\xe2\x82\xac", {KEY_NOT_CP437}}, // the euro sign has no byte: refused
        {"\xe5\x90\x8d", {KEY_NOT_CP437}}, // nor has a CJK character
        {"\033[999z"
         "a",
         {0x1E61}},          // unknown sequence read and dropped
        {"\033x", {0x2D00}}, // Alt-X
    };
    for (const Case &c : cases)
        EXPECT_EQ(keys_of(c.bytes), c.keys) << c.bytes + 1;
}

TEST(TerminalInput, SplitSequenceWaitsForItsEnd)
{
    test_screen_begin();
    TerminalDecoder d;
    decoder_reset(&d);
    decoder_feed(&d, reinterpret_cast<const unsigned char *>("\033["), 2);
    EXPECT_TRUE(decoder_pending(&d));
    EXPECT_FALSE(key_waiting());
    decoder_feed(&d, reinterpret_cast<const unsigned char *>("B"), 1);
    EXPECT_FALSE(decoder_pending(&d));
    EXPECT_EQ(read_key(), KEY_DOWN);
    // A lone ESC becomes Esc only when the escape delay has passed.
    decoder_feed(&d, reinterpret_cast<const unsigned char *>("\033"), 1);
    EXPECT_FALSE(key_waiting());
    decoder_flush(&d);
    EXPECT_EQ(read_key(), KEY_ESC);
}

// Esc then 0 is F10 when the 0 comes within the escape delay (in the same read, or in
// a later read before the delay ran out); after the delay it is Esc, then a 0.
TEST(TerminalInput, EscThenZeroWithinTheDelayIsF10)
{
    const uint16_t ZERO = 0x0B30;
    struct Case {
        std::vector<const char *> reads; // nullptr: the escape delay passes here
        std::vector<uint16_t> keys;
    } cases[] = {
        {{"\033", nullptr}, {KEY_ESC}},
        {{"\0330"}, {KEY_F10}},
        {{"\033", "0"}, {KEY_F10}},
        {{"\033", nullptr, "0"}, {KEY_ESC, ZERO}},
        {{"a\0330\033"}, {0x1E61, KEY_F10, KEY_ESC}},
        {{"\033\0330"}, {KEY_ESC, KEY_F10}},
        {{"\0331"}, {0x0200}}, // Alt-1 stays Alt-1
    };
    for (const Case &c : cases) {
        test_screen_begin();
        TerminalDecoder d;
        decoder_reset(&d);
        for (const char *bytes : c.reads) {
            if (bytes == nullptr)
                decoder_flush(&d);
            else
                decoder_feed(&d, reinterpret_cast<const unsigned char *>(bytes),
                             std::strlen(bytes));
        }
        decoder_flush(&d);
        std::vector<uint16_t> keys;
        while (key_waiting())
            keys.push_back(read_key());
        EXPECT_EQ(keys, c.keys) << c.reads.size() << " reads, first " << c.reads[0] + 1;
    }
}

struct Click {
    const char *press, *release;
    int button, row, col;
};

TEST(TerminalInput, MouseReportsInBothEncodings)
{
    const Click cases[] = {
        {"\033[<0;23;3M", "\033[<0;23;3m", 0, 2, 22},           // SGR left at column 22, row 2
        {"\033[<2;1;1M", "\033[<2;1;1m", 1, 0, 0},              // SGR right
        {"\033[M\x20\x37\x23", "\033[M\x23\x37\x23", 0, 2, 22}, // X10 left, release b=3
        {"\033[M\x22\x50\x27", "\033[M\x23\x50\x27", 1, 6, 47}, // X10 right
    };
    for (const Click &c : cases) {
        test_screen_begin();
        MouseHandle m = init_mouse();
        TerminalDecoder d;
        decoder_reset(&d);
        decoder_feed(&d, reinterpret_cast<const unsigned char *>(c.press), std::strlen(c.press));
        int status, count, row, col;
        mo_press(m, c.button, &status, &count, &row, &col);
        EXPECT_EQ(status, 1 << c.button) << c.press + 1;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
        decoder_feed(&d, reinterpret_cast<const unsigned char *>(c.release),
                     std::strlen(c.release));
        mo_release(m, c.button, &status, &count, &row, &col);
        EXPECT_EQ(status, 0) << c.release + 1;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
        EXPECT_FALSE(key_waiting()); // nothing of a report leaks out as keys
    }
}

TEST(TerminalInput, WheelAndMotionWithoutButtonAreIgnored)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    TerminalDecoder d;
    decoder_reset(&d);
    const char bytes[] = "\033[<64;5;5M\033[<35;6;6M";
    decoder_feed(&d, reinterpret_cast<const unsigned char *>(bytes), sizeof bytes - 1);
    int status, count, row, col;
    mo_press(m, 0, &status, &count, &row, &col);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(key_waiting());
}

} // namespace
