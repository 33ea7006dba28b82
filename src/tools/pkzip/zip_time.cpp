// The extended timestamp field 0x5455. See zip_time.h.
#include "tools/pkzip/zip_time.h"

#include <initializer_list>

// Stores the seconds as a flag byte and four bytes, low byte first; member_mtime reverses this and
// falls back to the DOS time.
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

int64_t member_mtime(zip_t *za, zip_uint64_t index, bool *exact)
{
    zip_uint16_t length = 0;
    // The central directory is asked first; the local header counts only when that copy is absent,
    // short or lacks bit 0.
    for (zip_flags_t where : {zip_flags_t(ZIP_FL_CENTRAL), zip_flags_t(ZIP_FL_LOCAL)}) {
        const zip_uint8_t *d =
            zip_file_extra_field_get_by_id(za, index, ZIP_EXTRA_TIMESTAMP, 0, &length, where);
        if (d && length >= 5 && (d[0] & 1)) {
            *exact = true;
            // The cast through int32_t restores the sign: FF FF FF FF gives -1, not 4294967295.
            return int64_t(int32_t(uint32_t(d[1]) | uint32_t(d[2]) << 8 | uint32_t(d[3]) << 16 |
                                   uint32_t(d[4]) << 24));
        }
    }
    *exact = false;
    zip_stat_t st;
    if (zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
        return int64_t(st.mtime);
    return 0;
}
