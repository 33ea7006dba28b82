// Modification times in the members pkzip writes: the extended timestamp extra field
// (0x5455), which keeps whole seconds in UTC beside the DOS time of the headers. Reading
// member times is the reader's (ZipMember::mtime).
#pragma once

#include <cstdint>

constexpr uint16_t ZIP_EXTRA_TIMESTAMP = 0x5455;

// The field's data for a modification time: flags (bit 0: mtime) and the time as a
// signed 32-bit number. false when the time does not fit (before 1902 or after 2038).
bool timestamp_field(int64_t mtime, unsigned char data[5]);
