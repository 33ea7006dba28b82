// Modification times in the members pkzip writes: the extra field that keeps a file's
// time exactly (whole seconds in UTC) beside the DOS time of the headers, by the reader's
// rule (tools/reader/zipread.h): the extended timestamp (0x5455) without a sign for 1970
// to 2106, the NTFS field (0x000a) for the times it cannot hold. Reading member times is
// the reader's (ZipMember::mtime).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t ZIP_TIME_FIELD_MAX = 36; // the NTFS field with its header

// Writes into out the whole extra field (id, length, data) that holds mtime and returns
// its length: the extended timestamp (9 bytes: flags with bit 0, the time as an unsigned
// 32-bit number) from 1970 to 2106-02-07 06:28:15; the NTFS field (36 bytes: the
// modification time in 100 ns steps, access and creation times 0) for other times from
// 1900 through 9999; 0 for a time beyond those, which only the DOS time (clamped) keeps.
size_t pkzip_time_field(int64_t mtime, unsigned char out[ZIP_TIME_FIELD_MAX]);
