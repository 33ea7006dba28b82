// Modification times in ZIP members: the extended timestamp extra field (0x5455),
// which keeps whole seconds in UTC beside the DOS time of the headers.
#pragma once

#include <zip.h>

#include <cstdint>

constexpr zip_uint16_t ZIP_EXTRA_TIMESTAMP = 0x5455;

// The field's data for a modification time: flags (bit 0: mtime) and the time as a
// signed 32-bit number. false when the time does not fit (before 1902 or after 2038).
bool timestamp_field(int64_t mtime, unsigned char data[5]);

// The member's modification time: from its 0x5455 field when it has one (*exact set),
// otherwise from the DOS time (2-second steps, *exact cleared).
int64_t member_mtime(zip_t *za, zip_uint64_t index, bool *exact);
