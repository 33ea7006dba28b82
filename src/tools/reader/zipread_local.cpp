// Checking a member's local header against its central directory entry, as a
// careful reader does before trusting the data that follows it.
#include "tools/reader/zipread.h"
#include "tools/reader/zipread_layout.h"
#include "tools/reader/le_bytes.h"

#include <unistd.h>
#include <libdeflate.h>

#include <cerrno>
#include <cstdio>

namespace
{

constexpr uint32_t SIG_LOCAL = 0x04034b50;
constexpr size_t LOCAL_SIZE = 30;
constexpr uint16_t FLAG_ENCRYPTED = 1, FLAG_DESCRIPTOR = 8;

// Both values come in widened to 64 bits, so one format serves every field; hex gives at least
// eight digits, as a CRC-32 is usually written. The longest text, "compressed size" with two
// 20-digit numbers, is 121 characters and fits buf.
std::string disagree(const char *what, uint64_t local, uint64_t central, bool hex)
{
    char buf[160];
    snprintf(
        buf, sizeof buf,
        hex ? "the local header disagrees with the central directory: %s %08llx, central %08llx"
            : "the local header disagrees with the central directory: %s %llu, central %llu",
        what, (unsigned long long)local, (unsigned long long)central);
    return buf;
}

} // namespace

// A failed read of the header, a wrong signature or a conflicting field stops at once with *error
// set. A name that differs only sets *warning and still returns ZR_OK, so callers must look at
// warning on success too.
ZipReadStatus zipread_check_local(ZipReader *reader, const ZipMember &c, std::string *warning,
                                  std::string *error)
{
    warning->clear();
    error->clear();
    unsigned char head[LOCAL_SIZE];
    bool small = c.comp_size <= ZIPREAD_SMALL; // else not worth the window
    if (small ? !zipread_reader_read(reader, head, LOCAL_SIZE, c.local_at)
              : !zipread_read_at(reader->archive->fd.get(), head, LOCAL_SIZE, c.local_at)) {
        *error = "the archive ends before the member's local header";
        return ZR_TRUNCATED;
    }
    if (get32(head) != SIG_LOCAL) {
        *error = "no local header where the central directory points (offset " +
                 std::to_string(c.local_at) + ")";
        return ZR_CORRUPT;
    }
    uint16_t flags = get16(head + 6), method = get16(head + 8);
    // Only bit 0 is compared; other flag bits may differ between the two headers.
    if ((flags & FLAG_ENCRYPTED) != (c.flags & FLAG_ENCRYPTED)) {
        *error = "the local header disagrees with the central directory about encryption";
        return ZR_CORRUPT;
    }
    if (method != c.stored_method) {
        *error = disagree("method", method, c.stored_method, false);
        return ZR_CORRUPT;
    }
    // With bit 3 set, the CRC and sizes follow the data in a descriptor and these header fields
    // may be zero, so comparing them would refuse good archives.
    if ((flags & FLAG_DESCRIPTOR) == 0) {
        uint32_t crc = get32(head + 14), comp_size = get32(head + 18), size = get32(head + 22);
        if (crc != c.stored_crc) {
            *error = disagree("CRC-32", crc, c.stored_crc, true);
            return ZR_CORRUPT;
        }
        // 0xFFFFFFFF stands for a size in the ZIP64 field (of either header).
        if (comp_size != c.comp_size && comp_size != 0xFFFFFFFFu && !c.comp_size_zip64) {
            *error = disagree("compressed size", comp_size, c.comp_size, false);
            return ZR_CORRUPT;
        }
        // A central size of 5 GiB comes from its ZIP64 field, so the 32-bit value here, usually
        // 0xFFFFFFFF, is not compared.
        if (size != c.size && size != 0xFFFFFFFFu && !c.size_zip64) {
            *error = disagree("size", size, c.size, false);
            return ZR_CORRUPT;
        }
    }
    size_t name_len = get16(head + 26);
    bool same_name = name_len == c.name_len;
    // Two empty names match without a read. Otherwise the CRC-32 of the local name stands in for
    // its bytes, and a failed read counts as a different name.
    if (same_name && name_len > 0) {
        // The length is a 16-bit field, so 65535 bytes hold any name.
        unsigned char name[65535];
        same_name = (small ? zipread_reader_read(reader, name, name_len, c.local_at + LOCAL_SIZE)
                           : zipread_read_at(reader->archive->fd.get(), name, name_len,
                                             c.local_at + LOCAL_SIZE)) &&
                    libdeflate_crc32(0, name, name_len) == c.name_crc;
    }
    if (!same_name)
        *warning = "the local header holds another name; the central directory's is used";
    return ZR_OK;
}
