// Code page 437, the text code page of DOS, as Unicode. The screen shows its bytes and
// ZIP archives name their members in it; both read the characters from this one table.
// DOS names are code page 437 text too (GEMÜSE~1.TXT holds the byte 0x9A), upper-cased
// as DOS upper-cased them; the archivers print them in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of a code page 437 byte: the control range 0x01-0x1F and 0x7F
// as the glyphs a DOS screen shows for them (faces, card suits, arrows, the house),
// 0xFF as the no-break space. NUL has no glyph and comes back as 0: each caller says
// what stands for it.
uint16_t dos_cp437_unicode(uint8_t byte);

// The code page 437 byte of a Unicode character (0x01-0xFE; the control-range glyphs
// count), or -1 when the code page has none. ASCII comes back as itself.
int dos_cp437_from_unicode(uint32_t code_point);

// DOS's upper-casing of a code page 437 byte: ASCII letters; the accented letters with an
// upper-case form in the code page to it (0x81 ü to 0x9A Ü, 0x84 ä to 0x8E Ä, 0x82 é to
// 0x90 É, 0x94 ö, 0x86 å, 0x87 ç, 0x91 æ, 0xA4 ñ); those without one to their plain
// letter (0x83 â to 'A', 0x8A è to 'E', 0x98 ÿ to 'Y' ...). Every other byte as it is.
uint8_t dos_cp437_upper(uint8_t byte);

// A DOS name or pattern, as given, in the form DOS names are compared in: code page 437,
// upper-cased. A text that is valid UTF-8 and holds a character past ASCII (a name typed
// in a shell) is taken as UTF-8, each character to its code page 437 byte (one the code
// page lacks keeps its UTF-8 bytes, so it matches no DOS name); any other text is taken
// as code page 437 bytes already (a list file Kelva wrote). A DOS name's own bytes are
// never valid UTF-8 past ASCII, so the two cannot be confused.
std::string dos_cp437_key(std::string_view text);

// Code page 437 text as UTF-8 (bytes below 0x80 as they are, NUL dropped).
std::string dos_cp437_to_utf8(std::string_view text);

// One UTF-8 character at the start of text (n > 0 bytes): its code point, and its length
// in *length; -1 with *length 1 when the bytes there are no valid UTF-8 character.
int32_t utf8_next(const char *text, size_t n, size_t *length);
