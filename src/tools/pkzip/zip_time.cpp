// The extended timestamp field 0x5455. See zip_time.h.
#include "tools/pkzip/zip_time.h"

bool timestamp_field(int64_t mtime, unsigned char data[5])
{
    if (mtime < INT32_MIN || mtime > INT32_MAX)
        return false;
    uint32_t t = uint32_t(int32_t(mtime));
    data[0] = 1; // modification time present
    data[1] = uint8_t(t);
    data[2] = uint8_t(t >> 8);
    data[3] = uint8_t(t >> 16);
    data[4] = uint8_t(t >> 24);
    return true;
}
