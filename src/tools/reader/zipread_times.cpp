// Modification times from the extra fields that ZIP tools write: NTFS (0x000a: 7-Zip,
// WinZip, WinRAR), the extended timestamp (0x5455: Info-ZIP, pkzip.exe), the Unix field
// (0x000d) and Info-ZIP's old Unix field "UX" (0x5855: macOS Archive Utility). All of
// them hold UTC; the DOS time in the header is local time and only 2-second steps.
// The spans each field is believed for are in zipread.h: a time outside them means no
// real file's time (a damaged or made-up field), and the next source is used.
#include "tools/reader/zipread.h"
#include "tools/reader/le_bytes.h"

#include <ctime>

namespace
{

// Seconds from 1601 (NTFS's epoch) to 1970.
constexpr int64_t NTFS_TO_UNIX = 11644473600;
constexpr uint64_t NTFS_TICKS = 10000000; // 100 ns steps a second

// NTFS: 4 reserved bytes, then tagged blocks; tag 1 holds the modification, access and
// creation times in 100 ns steps since 1601.
bool ntfs_mtime(const unsigned char *data, size_t length, int64_t *mtime)
{
    size_t at = 4;
    while (at + 4 <= length) {
        uint16_t tag = get16(data + at), size = get16(data + at + 2);
        if (at + 4 + size > length)
            return false;
        if (tag == 1 && size >= 24) {
            uint64_t ticks = get64(data + at + 4);
            int64_t seconds = int64_t(ticks / NTFS_TICKS) - NTFS_TO_UNIX;
            if (ticks == 0 || seconds < ZIPREAD_TIME_FIRST || seconds > ZIPREAD_TIME_LAST)
                return false; // unset, or no time a file can have had
            *mtime = seconds;
            return true;
        }
        at += 4 + size;
    }
    return false;
}

// A 32-bit count of seconds since 1970, without a sign: 2038 and after stay there.
int64_t unix_seconds(const unsigned char *p)
{
    return int64_t(get32(p));
}

} // namespace

bool zipread_field_mtime(uint16_t id, const unsigned char *data, size_t length, int64_t *mtime)
{
    if (data == nullptr)
        return false;
    switch (id) {
    case ZIPREAD_FIELD_NTFS:
        return ntfs_mtime(data, length, mtime);
    case ZIPREAD_FIELD_EXTENDED: // flags, then the modification time when bit 0 is set
        if (length < 5 || (data[0] & 1) == 0)
            return false;
        *mtime = unix_seconds(data + 1);
        return true;
    case ZIPREAD_FIELD_UNIX: // access time, modification time, uid, gid, ...
    case ZIPREAD_FIELD_UX:   // access time, modification time, [uid, gid]
        if (length < 8)
            return false;
        *mtime = unix_seconds(data + 4);
        return true;
    }
    return false;
}

bool zipread_extra_mtime(const unsigned char *extra, size_t length, int64_t *mtime)
{
    for (uint16_t id : ZIPREAD_TIME_FIELDS) {
        uint16_t size = 0;
        const unsigned char *data = zipread_extra_field(extra, length, id, &size);
        if (zipread_field_mtime(id, data, size, mtime))
            return true;
    }
    return false;
}

int64_t zipread_dos_mtime(uint16_t time, uint16_t date)
{
    struct tm tm {
    };
    tm.tm_isdst = -1;
    tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = (time >> 11) & 31;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time << 1) & 62;
    return int64_t(mktime(&tm));
}
