// Decoding terminal input into BIOS key codes and mouse driver events (see
// terminal_input.h). Unknown sequences are read and dropped, never passed on as
// stray characters.
#include "terminal/terminal_input.h"

#include <cstring>

#include "screen/backend.h"
#include "screen/cp437.h"
#include "screen/input.h"

namespace
{

// Scan code 0x0F in the high byte with no character in the low byte, the same layout function_key
// and alt_key return.
constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;

uint16_t function_key(int n) // F1..F12
{
    // F1 to F10 have consecutive scan codes, so n = 1 gives 0x3B00 and n = 10 gives 0x4400. F11
    // and F12 lie outside that run and need their own values. 0 means no key, and key() drops it.
    if (n >= 1 && n <= 10)
        return static_cast<uint16_t>((0x3A + n) << 8);
    if (n == 11)
        return 0x8500;
    if (n == 12)
        return 0x8600;
    return 0;
}

// Alt with a letter or digit: the key's scan code and no character.
uint16_t alt_key(unsigned char c)
{
    // Other characters return 0, so Alt with punctuation is swallowed rather than typed. The digit
    // 0 does not get here from decode_one, which takes it first as F10.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return static_cast<uint16_t>(key_for_char(static_cast<char>(c)) & 0xFF00);
    return 0;
}

// CSI or SS3 final character with the first parameter (default 1).
uint16_t sequence_key(unsigned char final, int param)
{
    switch (final) {
    case 'A':
        return KEY_UP;
    case 'B':
        return KEY_DOWN;
    case 'C':
        return KEY_RIGHT;
    case 'D':
        return KEY_LEFT;
    case 'H':
        return KEY_HOME;
    case 'F':
        return KEY_END;
    case 'P':
        return function_key(1);
    case 'Q':
        return function_key(2);
    case 'R':
        return function_key(3);
    case 'S':
        return function_key(4);
    case 'Z':
        return KEY_SHIFT_TAB;
    case '~':
        switch (param) {
        case 1:
        case 7:
            return KEY_HOME;
        case 2:
            return KEY_INS;
        case 3:
            return KEY_DEL;
        case 4:
        case 8:
            return KEY_END;
        case 5:
            return KEY_PGUP;
        case 6:
            return KEY_PGDN;
        // The numbers skip 16 and 22, hence a different offset for each run: 15 is F5, 17 is F6
        // (17 - 11), 21 is F10 and 23 is F11 (23 - 12).
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(param - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(param - 11);
        case 23:
        case 24:
            return function_key(param - 12);
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Terminal button number (low two bits) to the driver's: left 0, right 1, middle 2.
const int DRIVER_BUTTON[3] = {0, 2, 1};

// Turns one report into driver events and returns how many were sent. The row and column count
// from 0. d->held keeps a bit for each pressed button, numbered the driver's way, so that later
// motion and release reports can be matched to it.
int mouse_report(TerminalDecoder *d, int cb, int col, int row, bool release)
{
    if (cb & 64)
        return 0; // wheel
    int low = cb & 3;
    bool motion = (cb & 32) != 0;
    if (low == 3) { // X10 release: which button is not said
        if (motion)
            return 0;
        // Every button still held is released: with held at 5, buttons 0 and 2 each get an event.
        // With nothing held the report counts as no event.
        int events = 0;
        for (int b = 0; b < 3; b++)
            if (d->held & (1 << b)) {
                input_mouse_event(b, false, row, col);
                events++;
            }
        d->held = 0;
        return events;
    }
    int b = DRIVER_BUTTON[low];
    if (release) {
        d->held &= ~(1 << b);
        input_mouse_event(b, false, row, col);
        return 1;
    }
    // Motion counts only as a drag, after a press of the same button was seen; it is then sent as
    // another press event at the new position.
    if (motion && !(d->held & (1 << b)))
        return 0;
    d->held |= 1 << b;
    input_mouse_event(b, true, row, col);
    return 1;
}

int key(uint16_t code)
{
    if (code == 0)
        return 0;
    input_push_key(code);
    return 1;
}

// Incomplete means the bytes may be the start of a longer item: no event has been sent and *used
// is not set, so the same bytes can be decoded again once more arrive.
enum class Parse { complete, incomplete };

// Decodes one item at p; sets *used and adds to *events.
Parse decode_one(TerminalDecoder *d, const unsigned char *p, size_t n, size_t *used, int *events)
{
    unsigned char c = p[0];
    if (c == 0x1B) {
        // A lone ESC may be the Esc key or the start of a sequence. Only the wait that ends in
        // decoder_flush can tell them apart.
        if (n < 2)
            return Parse::incomplete;
        unsigned char next = p[1];
        if (next == '[') {
            if (n < 3)
                return Parse::incomplete;
            if (p[2] == 'M') { // X10 mouse report
                if (n < 6)
                    return Parse::incomplete;
                *events += mouse_report(d, p[3] - 32, p[4] - 33, p[5] - 33, false);
                *used = 6;
                return Parse::complete;
            }
            if (p[2] == '<') { // SGR mouse report
                int value[3] = {0, 0, 0};
                int field = 0;
                for (size_t i = 3; i < n; i++) {
                    unsigned char ch = p[i];
                    if (ch >= '0' && ch <= '9') {
                        // The limit keeps a long run of digits from overflowing the int; further
                        // digits and fields are still consumed.
                        if (field < 3 && value[field] < 100000)
                            value[field] = value[field] * 10 + (ch - '0');
                    } else if (ch == ';') {
                        field++;
                    } else {
                        // Needs exactly three fields; any other ending is consumed without an
                        // event. ESC [ < 0 ; 10 ; 5 M is a left press at column 9, row 4.
                        if ((ch == 'M' || ch == 'm') && field == 2)
                            *events +=
                                mouse_report(d, value[0], value[1] - 1, value[2] - 1, ch == 'm');
                        *used = i + 1;
                        return Parse::complete;
                    }
                }
                return Parse::incomplete;
            }
            size_t i = 2;
            int param = -1; // the first parameter; modifiers after ';' are not read
            bool first = true;
            // ESC [ 1 ; 5 A gives param 1: the ';' clears first, so the 5 is skipped and the key
            // is a plain Up. ESC [ 3 ~ gives param 3, Del.
            while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) {
                if (first && p[i] >= '0' && p[i] <= '9') {
                    if (param < 1000)
                        param = (param < 0 ? 0 : param * 10) + (p[i] - '0');
                } else {
                    first = false;
                }
                i++;
            }
            while (i < n && p[i] >= 0x20 && p[i] <= 0x2F)
                i++;
            if (i >= n)
                return Parse::incomplete;
            *events += key(sequence_key(p[i], param < 0 ? 1 : param));
            *used = i + 1;
            return Parse::complete;
        }
        if (next == 'O') {
            if (n < 3)
                return Parse::incomplete;
            *events += key(sequence_key(p[2], 1));
            *used = 3;
            return Parse::complete;
        }
        // Only the first ESC is used up, so the second can still begin a sequence of its own.
        if (next == 0x1B) {
            *events += key(KEY_ESC);
            *used = 1;
            return Parse::complete;
        }
        // Esc then 0 within the escape delay (Alt-0 sends both at once) stands for F10,
        // which desktop terminals keep for their own menu; a 0 after the delay is a 0.
        if (next == '0') {
            *events += key(KEY_F10);
            *used = 2;
            return Parse::complete;
        }
        *events += key(alt_key(next));
        *used = 2;
        return Parse::complete;
    }
    if (c >= 0x80) {
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len == 1) { // a stray continuation byte
            *used = 1;
            return Parse::complete;
        }
        if (n < static_cast<size_t>(len))
            return Parse::incomplete;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. C3 A9
        // gives 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t cp = c & (0x3F >> (len - 1));
        for (int i = 1; i < len; i++) {
            // The bytes after the lead are decoded afresh, so in C3 41 the letter A is still
            // typed.
            if ((p[i] & 0xC0) != 0x80) { // broken sequence: drop the lead byte
                *used = 1;
                return Parse::complete;
            }
            cp = cp << 6 | (p[i] & 0x3F);
        }
        int ch = cp437_from_unicode(cp);
        // Characters from 0x80 up are pushed with a zero scan code; lower ones get theirs from
        // key_for_char.
        if (ch >= 0x80)
            *events += key(static_cast<uint16_t>(ch));
        else if (ch > 0)
            *events += key(key_for_char(static_cast<char>(ch)));
        else
            *events += key(KEY_NOT_CP437); // refused like any other character a screen refuses
        *used = static_cast<size_t>(len);
        return Parse::complete;
    }
    *used = 1;
    if (c != 0)
        *events += key(key_for_char(static_cast<char>(c)));
    return Parse::complete;
}

// Runs decode_one over the buffer and returns the number of events. An unfinished tail is stored
// in d->kept for the next feed, unless flush is set or it is too long to fit.
int decode(TerminalDecoder *d, const unsigned char *p, size_t n, bool flush)
{
    int events = 0;
    size_t pos = 0;
    while (pos < n) {
        size_t used = 0;
        if (decode_one(d, p + pos, n - pos, &used, &events) == Parse::incomplete) {
            if (!flush && n - pos <= sizeof d->kept) {
                std::memmove(d->kept, p + pos, n - pos);
                d->kept_len = n - pos;
                return events;
            }
            // Taken as it stands: an ESC alone is the Esc key; the rest is read on.
            if (p[pos] == 0x1B)
                events += key(KEY_ESC);
            // Using up one byte guarantees progress. A flushed ESC [ becomes the Esc key followed
            // by a typed '[', while a cut-off UTF-8 lead byte vanishes.
            used = 1;
        }
        pos += used;
    }
    d->kept_len = 0;
    return events;
}

} // namespace

void decoder_reset(TerminalDecoder *d)
{
    d->kept_len = 0;
    d->held = 0;
}

int decoder_feed(TerminalDecoder *d, const unsigned char *bytes, size_t n)
{
    // Room for the kept tail in front of one 4096-byte slice; longer input goes through the loop
    // in several slices.
    unsigned char buf[sizeof d->kept + 4096];
    int events = 0;
    while (n > 0) {
        size_t take = n < 4096 ? n : 4096;
        size_t kept = d->kept_len;
        std::memcpy(buf, d->kept, kept);
        std::memcpy(buf + kept, bytes, take);
        // Cleared before decoding because the tail is now in buf; decode sets it again if the end
        // is still unfinished.
        d->kept_len = 0;
        events += decode(d, buf, kept + take, false);
        bytes += take;
        n -= take;
    }
    return events;
}

// While this is true, terminal_wait_input polls for the escape delay, then either feeds more bytes
// or calls decoder_flush.
bool decoder_pending(const TerminalDecoder *d)
{
    return d->kept_len > 0;
}

// Decodes the kept bytes as final, so nothing is pending afterwards and the caller's loop can end.
int decoder_flush(TerminalDecoder *d)
{
    unsigned char buf[sizeof d->kept];
    size_t kept = d->kept_len;
    std::memcpy(buf, d->kept, kept);
    d->kept_len = 0;
    return decode(d, buf, kept, true);
}
