// Compression levels. The libdeflate levels are chosen so that -es and -en beat
// zlib's -1 and -6 archives in size at several times the speed, and -ex is as small
// as deflate gets (bench/zip_bench.sh measures it).
#include "tools/pkzip/zip_level.h"

int pkzip_level_libdeflate(ZipLevel level)
{
    switch (level) {
    case ZipLevel::superfast:
        return 1;
    case ZipLevel::fast:
        return 4;
    case ZipLevel::normal:
        return 6;
    case ZipLevel::max:
        return 11; // 12 is 1.35x slower for 0.02% smaller
    case ZipLevel::store:
        break;
    }
    return 0;
}

unsigned pkzip_level_flag_bits(ZipLevel level)
{
    switch (level) {
    case ZipLevel::max:
        return 2;
    case ZipLevel::fast:
        return 4;
    case ZipLevel::superfast:
        return 6;
    default:
        return 0;
    }
}

char pkzip_level_letter(unsigned flag_bits)
{
    switch (flag_bits & 6) {
    case 2:
        return 'X';
    case 4:
        return 'F';
    case 6:
        return 'S';
    default:
        return 'N';
    }
}
