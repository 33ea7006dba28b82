// Bytes from the terminal turned into BIOS key codes and mouse driver events:
// the escape sequences of xterm-like terminals (cursor and function keys in both
// their CSI and SS3 forms), UTF-8 characters mapped to code page 437, and mouse
// reports in both encodings a terminal may use (SGR "ESC [ < b ; x ; y M/m" and
// X10 "ESC [ M b x y"). ESC followed by '0' before the escape delay ends (what Alt-0
// sends) is F10, for terminals that keep F10 for their own menu. Part of the terminal
// backend; kept apart so it can be tested without a terminal.
#pragma once

#include <cstddef>

struct TerminalDecoder {
    unsigned char kept[64]; // the start of a sequence still incomplete
    size_t kept_len;
    int held; // mouse buttons held (bit per driver button), for X10 releases
};

void decoder_reset(TerminalDecoder *d);
// Decodes what is complete and hands it to the input layer; an incomplete
// sequence at the end is kept. Returns the number of events handed over.
int decoder_feed(TerminalDecoder *d, const unsigned char *bytes, size_t n);
// True when bytes are kept that a longer sequence could still complete.
bool decoder_pending(const TerminalDecoder *d);
// The escape delay has passed: what is kept is taken as it stands (a lone ESC is Esc).
int decoder_flush(TerminalDecoder *d);
