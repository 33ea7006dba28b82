// The exact time of a member written. See zip_time.h.
#include "tools/pkzip/zip_time.h"

#include "tools/reader/le_bytes.h"
#include "tools/reader/zipread.h"

#include <cstring>

namespace
{

constexpr int64_t NTFS_TO_UNIX = 11644473600; // seconds from 1601 to 1970
constexpr int64_t NTFS_TICKS = 10000000;      // 100 ns steps a second

} // namespace

size_t pkzip_time_field(int64_t mtime, unsigned char out[ZIP_TIME_FIELD_MAX])
{
    if (mtime >= ZIPREAD_TIME32_FIRST && mtime <= ZIPREAD_TIME32_LAST) {
        put16(out, ZIPREAD_FIELD_EXTENDED);
        put16(out + 2, 5);
        out[4] = 1; // modification time present
        put32(out + 5, uint32_t(mtime));
        return 9;
    }
    if (mtime < ZIPREAD_TIME_FIRST || mtime > ZIPREAD_TIME_LAST)
        return 0;
    memset(out, 0, ZIP_TIME_FIELD_MAX);
    put16(out, ZIPREAD_FIELD_NTFS);
    put16(out + 2, 32);
    // 4 reserved bytes, then tag 1 of 24 bytes: modification, access, creation time.
    put16(out + 8, 1);
    put16(out + 10, 24);
    put64(out + 12, uint64_t((mtime + NTFS_TO_UNIX) * NTFS_TICKS));
    return ZIP_TIME_FIELD_MAX;
}
