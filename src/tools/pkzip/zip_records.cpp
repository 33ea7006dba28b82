// Encoding pkzip's records. See zip_records.h.
#include "tools/pkzip/zip_records.h"

#include "tools/reader/le_bytes.h"
#include "tools/pkzip/zip_time.h"

#include <ctime>

namespace
{

// Stands in both the central entries and the ZIP64 end record. The high byte 3 (Unix) is what
// makes readers take the upper half of external as st_mode.
constexpr uint16_t MADE_BY = 3 << 8 | 63; // Unix, version 6.3
constexpr uint32_t SIG_CENTRAL = 0x02014b50;
constexpr uint32_t SIG_END = 0x06054b50, SIG_END64 = 0x06064b50, SIG_LOCATOR64 = 0x07064b50;

void add16(std::string *out, uint16_t v)
{
    unsigned char b[2];
    put16(b, v);
    out->append(reinterpret_cast<const char *>(b), 2);
}
void add32(std::string *out, uint32_t v)
{
    unsigned char b[4];
    put32(b, v);
    out->append(reinterpret_cast<const char *>(b), 4);
}
void add64(std::string *out, uint64_t v)
{
    unsigned char b[8];
    put64(b, v);
    out->append(reinterpret_cast<const char *>(b), 8);
}

// All ones in a 32-bit field means "look in ZIP64", so a value of exactly 0xFFFFFFFF must move
// there too. The >= tests in pkzip_put_central and pkzip_put_end have to keep the same limit.
uint32_t field32(uint64_t v)
{
    return v >= ZIP_MAX32 ? ZIP_MAX32 : uint32_t(v);
}

// Tested from the highest need down, since one number must cover all: an AES member with ZIP64
// sizes gets 51, not 45.
uint16_t version_needed(const ZipEntry &e, bool zip64)
{
    if (e.aes)
        return 51;
    if (zip64)
        return 45;
    return e.is_dir || e.method == ZIP_METHOD_DEFLATE ? 20 : 10;
}

// The extra field that keeps the exact time (zip_time.h), when there is one.
void add_time(std::string *out, int64_t mtime)
{
    unsigned char field[ZIP_TIME_FIELD_MAX];
    out->append(reinterpret_cast<const char *>(field), pkzip_time_field(mtime, field));
}

// Runs the same encoder as add_time into a scratch buffer, so the lengths announced in the headers
// match the bytes appended later.
size_t time_length(int64_t mtime)
{
    unsigned char field[ZIP_TIME_FIELD_MAX];
    return pkzip_time_field(mtime, field);
}

// The method, flags and CRC as written: those of the AES frame when encrypted.
uint16_t method_field(const ZipEntry &e)
{
    return e.aes ? ZIP_METHOD_AES : e.method;
}
uint16_t flags_field(const ZipEntry &e)
{
    return e.aes ? uint16_t(e.flags | ZIP_FLAG_ENCRYPTED) : e.flags;
}
uint32_t crc_field(const ZipEntry &e)
{
    return e.aes ? 0 : e.crc; // AE-2: the authentication code stands in for the CRC
}

// A 4-byte head (id and length) plus the 7 bytes of payload: version 2, "AE" 2, strength 1, method
// 2.
constexpr size_t AES_FIELD_LENGTH = 11;

// The WinZip AES field: vendor version 2 (AE-2), "AE", strength 3 (AES-256), the method.
void add_aes(std::string *out, const ZipEntry &e)
{
    if (!e.aes)
        return;
    add16(out, ZIP_EXTRA_AES);
    add16(out, 7);
    add16(out, 2);
    out->append("AE", 2);
    out->push_back(3);
    add16(out, e.method);
}

} // namespace

bool pkzip_valid_utf8(const std::string &s)
{
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the number of continuation bytes; 9 marks a byte that cannot lead,
        // such as a stray 0x80.
        size_t more = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : 9;
        // Refuses a sequence cut off by the end, which keeps s[i + k] below in range: a lone 0xC3
        // has i + more = 1 >= n = 1. For a single byte the limit is n + 1, so the last character
        // passes.
        if (more == 9 || i + more >= n + (more == 0 ? 1 : 0))
            return false;
        for (size_t k = 1; k <= more; k++) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        }
        i += more + 1;
    }
    return true;
}

uint16_t pkzip_name_flag(const std::string &name)
{
    bool high = false;
    for (unsigned char c : name) {
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return 0;
        high = high || c >= 0x80;
    }
    return high && pkzip_valid_utf8(name) ? ZIP_FLAG_UTF8 : 0;
}

// Packs the fields into two 16-bit words: 2024-03-05 12:34:56 local time gives time 12, 34, 28 =
// 0x645C and date 44, 3, 5 = 0x5865. The seconds are halved, so an odd second is lost.
void pkzip_dos_time(int64_t mtime, uint16_t *time, uint16_t *date)
{
    time_t t = time_t(mtime);
    struct tm tm {
    };
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        tm = {};
        tm.tm_year = 80;
        tm.tm_mday = 1;
    } else if (tm.tm_year > 207) {
        // The year has 7 bits counted from 1980, so 1980 + 127 = 2107 is the last; tm_year counts
        // from 1900.
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    *time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec >> 1);
    *date = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// Must add up to what pkzip_put_local appends: a change to either belongs in both. The 20 is the
// ZIP64 field, a 4-byte head and two 8-byte sizes.
size_t pkzip_local_length(const ZipEntry &e)
{
    return ZIP_LOCAL_SIZE + e.name.size() + (e.local_zip64 ? 20 : 0) + time_length(e.mtime) +
           (e.aes ? AES_FIELD_LENGTH : 0);
}

void pkzip_put_local(const ZipEntry &e, std::string *out)
{
    uint16_t time, date;
    pkzip_dos_time(e.mtime, &time, &date);
    bool descriptor = (e.flags & ZIP_FLAG_DESCRIPTOR) != 0;
    add32(out, ZIP_SIG_LOCAL);
    add16(out, version_needed(e, e.local_zip64));
    add16(out, flags_field(e));
    add16(out, method_field(e));
    add16(out, time);
    add16(out, date);
    add32(out, descriptor ? 0 : crc_field(e));
    // With neither a descriptor nor local_zip64 the sizes are cut to 32 bits, so the caller must
    // set local_zip64 for a larger member.
    add32(out, descriptor ? 0 : e.local_zip64 ? ZIP_MAX32 : uint32_t(e.comp_size));
    add32(out, descriptor ? 0 : e.local_zip64 ? ZIP_MAX32 : uint32_t(e.size));
    add16(out, uint16_t(e.name.size()));
    add16(out, uint16_t((e.local_zip64 ? 20 : 0) + time_length(e.mtime) +
                        (e.aes ? AES_FIELD_LENGTH : 0)));
    out->append(e.name);
    if (e.local_zip64) {
        add16(out, ZIP_EXTRA_ZIP64);
        add16(out, 16);
        // The ZIP64 field holds the full size first, then the compressed one, the reverse of the
        // fixed part.
        add64(out, descriptor ? 0 : e.size);
        add64(out, descriptor ? 0 : e.comp_size);
    }
    add_time(out, e.mtime);
    add_aes(out, e);
}

void pkzip_put_central(const ZipEntry &e, std::string *out)
{
    uint16_t time, date;
    pkzip_dos_time(e.mtime, &time, &date);
    bool big_size = e.size >= ZIP_MAX32, big_comp = e.comp_size >= ZIP_MAX32,
         big_offset = e.offset >= ZIP_MAX32;
    // Only values that overflow take 8 bytes: with size and offset of 5 GiB and comp_size of 1 GiB
    // the payload is 16, and the field 20 with its head.
    uint16_t zip64_length = uint16_t(8 * (big_size + big_comp + big_offset));
    add32(out, SIG_CENTRAL);
    add16(out, MADE_BY);
    add16(out, version_needed(e, zip64_length > 0 || e.local_zip64));
    add16(out, flags_field(e));
    add16(out, method_field(e));
    add16(out, time);
    add16(out, date);
    // CRC and sizes are real here even under ZIP_FLAG_DESCRIPTOR, so the entry can be made only
    // once the member's data is finished.
    add32(out, crc_field(e));
    add32(out, field32(e.comp_size));
    add32(out, field32(e.size));
    add16(out, uint16_t(e.name.size()));
    add16(out, uint16_t((zip64_length ? 4 + zip64_length : 0) + time_length(e.mtime) +
                        (e.aes ? AES_FIELD_LENGTH : 0)));
    add16(out, 0); // comment
    add16(out, 0); // disk
    add16(out, 0); // internal attributes
    add32(out, e.external);
    add32(out, field32(e.offset));
    out->append(e.name);
    if (zip64_length) {
        add16(out, ZIP_EXTRA_ZIP64);
        add16(out, zip64_length);
        // Values carry no tags: a reader finds each by counting which 32-bit fields are all ones,
        // as zip64_offset_at in zip_old.cpp does, so this order is fixed.
        if (big_size)
            add64(out, e.size);
        if (big_comp)
            add64(out, e.comp_size);
        if (big_offset)
            add64(out, e.offset);
    }
    add_time(out, e.mtime);
    add_aes(out, e);
}

void pkzip_put_descriptor64(const ZipEntry &e, std::string *out)
{
    add32(out, ZIP_SIG_DESCRIPTOR);
    add32(out, crc_field(e));
    add64(out, e.comp_size);
    add64(out, e.size);
}

void pkzip_put_end(uint64_t entries, uint64_t cd_offset, uint64_t cd_size,
                   const std::string &comment, std::string *out)
{
    bool zip64 = entries >= 0xFFFF || cd_size >= ZIP_MAX32 || cd_offset >= ZIP_MAX32;
    if (zip64) {
        // The ZIP64 end record must directly follow the central directory, because the locator
        // below points to this offset.
        uint64_t end64_at = cd_offset + cd_size;
        add32(out, SIG_END64);
        add64(out, 44); // the record's size after this field
        add16(out, MADE_BY);
        add16(out, 45);
        add32(out, 0); // this disk
        add32(out, 0); // the central directory's disk
        add64(out, entries);
        add64(out, entries);
        add64(out, cd_size);
        add64(out, cd_offset);
        add32(out, SIG_LOCATOR64);
        add32(out, 0);
        add64(out, end64_at);
        add32(out, 1); // disks
    }
    // The plain end record is written in either case; a count of 65535 or more becomes the marker
    // 0xFFFF.
    uint16_t count = entries >= 0xFFFF ? 0xFFFF : uint16_t(entries);
    add32(out, SIG_END);
    add16(out, 0);
    add16(out, 0);
    add16(out, count);
    add16(out, count);
    add32(out, field32(cd_size));
    add32(out, field32(cd_offset));
    // The length has 16 bits, so the comment may hold at most 65535 bytes.
    add16(out, uint16_t(comment.size()));
    out->append(comment);
}
