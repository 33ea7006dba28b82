// Code page 437, the text code page of DOS, as Unicode. The screen shows its bytes and
// ZIP archives name their members in it; both read the characters from this one table.
#pragma once

#include <cstdint>

// The Unicode character of a code page 437 byte: the control range 0x01-0x1F and 0x7F
// as the glyphs a DOS screen shows for them (faces, card suits, arrows, the house),
// 0xFF as the no-break space. NUL has no glyph and comes back as 0: each caller says
// what stands for it.
uint16_t dos_cp437_unicode(uint8_t byte);
