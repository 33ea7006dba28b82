// The records pkzip writes: local headers, central directory entries and the end
// records, laid out as the rest of the archive world reads them.
//
// Every member carries its Unix mode (made on Unix, version 6.3) and its modification
// time twice: as a DOS time in local time and, in both headers, in the extra field that
// holds it exactly (zip_time.h: the extended timestamp 0x5455 from 1970 to 2106, else
// the NTFS field 0x000a). A name that is UTF-8 with a byte above ASCII
// is flagged so (bit 11); any other name is stored as its bytes, unflagged. Sizes and
// offsets that do not fit 32 bits go into a ZIP64 field (0x0001), which comes first
// among the extra fields; the end records get their ZIP64 forms when the count, the
// central directory's size or its offset need them. A member encrypted with WinZip AES
// (zip_encrypt.h) is written as method 99 with the encryption bit, CRC 0 and the AES
// field (0x9901: AE-2, AES-256, the real method) last among the extra fields.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t ZIP_SIG_LOCAL = 0x04034b50;
constexpr uint32_t ZIP_SIG_DESCRIPTOR = 0x08074b50;
constexpr uint16_t ZIP_FLAG_ENCRYPTED = 0x0001;
constexpr uint16_t ZIP_FLAG_DESCRIPTOR = 0x0008; // sizes and CRC follow the data
constexpr uint16_t ZIP_FLAG_UTF8 = 0x0800;
constexpr uint16_t ZIP_METHOD_STORE = 0, ZIP_METHOD_DEFLATE = 8, ZIP_METHOD_AES = 99;
constexpr uint16_t ZIP_EXTRA_ZIP64 = 0x0001, ZIP_EXTRA_AES = 0x9901;
constexpr uint32_t ZIP_MAX32 = 0xFFFFFFFFu;
constexpr size_t ZIP_LOCAL_SIZE = 30;   // fixed part of a local header
constexpr size_t ZIP_CENTRAL_SIZE = 46; // fixed part of a central entry

// One member as pkzip writes it.
struct ZipEntry {
    std::string name;   // bytes as stored; directories end in '/'
    uint16_t flags;     // general purpose bits
    uint16_t method;    // ZIP_METHOD_STORE or ZIP_METHOD_DEFLATE (inside the AES field when aes)
    uint32_t crc;       // CRC-32 of the data (written as 0 when aes)
    uint64_t comp_size; // bytes of data in the archive (with salt, verifier and code when aes)
    uint64_t size;      // bytes of the file
    uint64_t offset;    // of the local header
    uint32_t external;  // st_mode << 16, plus the DOS directory bit
    int64_t mtime;      // seconds since 1970
    bool is_dir;
    bool local_zip64; // the local header holds a ZIP64 field with both sizes
    bool aes;         // encrypted with WinZip AES-256 (AE-2)
};

// Bit 11 for a name that is UTF-8, holds a byte above ASCII and no control byte other
// than tab, CR and LF; 0 for every other name (stored as its bytes).
uint16_t pkzip_name_flag(const std::string &name);

// True when s is well-formed UTF-8.
bool pkzip_valid_utf8(const std::string &s);

// The DOS time and date of mtime in local time (1980-01-01 for anything earlier,
// 2107-12-31 23:59:58 for anything later).
void pkzip_dos_time(int64_t mtime, uint16_t *time, uint16_t *date);

// The whole length of the local header of e (fixed part, name, extra fields).
size_t pkzip_local_length(const ZipEntry &e);

// Appends the local header of e to *out: CRC and sizes in place, or in its ZIP64 field
// when e.local_zip64, or zero under ZIP_FLAG_DESCRIPTOR.
void pkzip_put_local(const ZipEntry &e, std::string *out);

// Appends the central directory entry of e to *out.
void pkzip_put_central(const ZipEntry &e, std::string *out);

// Appends the ZIP64 data descriptor of a member: signature, CRC, both sizes in 8 bytes.
void pkzip_put_descriptor64(const ZipEntry &e, std::string *out);

// Appends the end records of a central directory of entries entries, cd_size bytes at
// cd_offset, with the archive comment: the ZIP64 end record and its locator first when
// a value does not fit the plain record.
void pkzip_put_end(uint64_t entries, uint64_t cd_offset, uint64_t cd_size,
                   const std::string &comment, std::string *out);
