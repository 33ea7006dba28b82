// Code page 437 to Unicode and back, and the ASCII stand-ins used when the
// terminal's locale cannot show the glyphs. Both backends and the test helpers
// read the screen bytes through here.
#include "screen/cp437.h"

#include "base/dos_cp437.h"

namespace
{

// Stand-ins for 0x00-0x1F, 0x7F and 0x80-0xFF; ASCII proper shows as itself.
const char ASCII_LOW[33] = " oo****.ooooodd*><|!PS_|^v><L-^v";
const char ASCII_HIGH[129] = "CueaaaaceeeiiiAA"  // 0x80
                             "EaAooouuyOUcLYPf"  // 0x90
                             "aiounNao?--24!<>"  // 0xA0
                             ":%#|++++++|+++++"  // 0xB0
                             "++++-++++++++=++"  // 0xC0
                             "+++++++++++#####"  // 0xD0
                             "aBGpSsutPTOd8fen"  // 0xE0
                             "=+><||/~o..vn2# "; // 0xF0

} // namespace

uint32_t cp437_to_unicode(uint8_t ch)
{
    if (ch == 0x00 || ch == 0xFF)
        return 0x20; // NUL and the no-break space show as blanks
    return dos_cp437_unicode(ch);
}

char cp437_to_ascii(uint8_t ch)
{
    if (ch >= 0x20 && ch < 0x7F)
        return static_cast<char>(ch);
    if (ch == 0x7F)
        return '^';
    if (ch < 0x20)
        return ASCII_LOW[ch];
    return ASCII_HIGH[ch - 0x80];
}

int cp437_from_unicode(uint32_t code_point)
{
    return dos_cp437_from_unicode(code_point);
}

int cp437_to_utf8(uint8_t ch, char *out)
{
    uint32_t u = cp437_to_unicode(ch);
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}
