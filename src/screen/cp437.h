// Code page 437: the Unicode character of each of the 256 screen bytes, a readable
// ASCII stand-in for terminals whose locale cannot show them, and the way back
// from a typed Unicode character to its byte.
#pragma once

#include <cstdint>

// The Unicode code point shown for a screen byte (0x00 and 0xFF show as blanks).
uint32_t cp437_to_unicode(uint8_t ch);
// A printable ASCII character standing in for a screen byte.
char cp437_to_ascii(uint8_t ch);
// The screen byte of a Unicode code point, or -1 when code page 437 has none.
int cp437_from_unicode(uint32_t code_point);
// The UTF-8 bytes of a screen byte's character into out (at least 4 bytes); returns the count.
int cp437_to_utf8(uint8_t ch, char *out);
