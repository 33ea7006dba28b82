// Where an archive's records lie in its file: the end record, the ZIP64 records, the
// central directory, and the bytes in front that its offsets may or may not count.
// Shared by the reader (archives whose offsets leave out the bytes in front) and by
// zip2exe.exe (which moves every offset), so both find the same records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipLayout {
    uint64_t file_size;
    uint64_t end_at;   // the end of central directory record
    uint64_t end_size; // 22 bytes and its comment; any bytes after it are not the archive's
    bool zip64;
    uint64_t end64_at;   // the ZIP64 end record, when zip64
    uint64_t end64_size; // its whole size (56 or more)
    uint64_t locator_at; // its locator, when zip64
    uint64_t cd_at;      // the central directory in the file
    uint64_t cd_size;
    uint64_t cd_offset; // the central directory's offset as declared
    uint64_t entries;   // as declared
    // cd_at - cd_offset: bytes in front of the archive that its offsets do not count
    // (0 for a plain archive and for a self-extractor whose offsets were moved).
    uint64_t shift;
};

// Reads exactly LENGTH bytes at OFFSET into BUF, retrying after signals; false on an
// error or when the file ends first (BUF then holds what was read).
bool zipread_read_at(int fd, unsigned char *buf, size_t length, uint64_t offset);

// Finds the records of the archive in the open file fd of file_size bytes. The end
// record is the last one whose central directory holds up; one whose comment ends
// exactly at the end of the file comes first, so an end record hidden in a comment
// gives way to the real one, and bytes after the end record (block padding) are
// allowed. false with a reason in *error when there is no sound end record.
bool zipread_locate(int fd, uint64_t file_size, ZipLayout *layout, std::string *error);

// What a local header must agree with: one central directory entry as stored.
struct ZipCentralEntry {
    uint64_t local_at; // the local header's offset in the file (the shift added)
    uint32_t name_crc; // CRC-32 of the name's bytes as stored (before any conversion)
    uint16_t name_len;
    uint16_t flags;  // general purpose bits
    uint16_t method; // as stored (99 for AES, whose real method is in its field)
    uint32_t crc;    // CRC-32 and sizes as stored (0xFFFFFFFF: in the ZIP64 field)
    uint32_t comp_size;
    uint32_t size;
};

// Walks the central directory of layout, in order. false with a reason when an entry
// is cut short, lacks its signature, or has a ZIP64 field too short for the values it
// stands for.
bool zipread_central_entries(int fd, const ZipLayout &layout, std::vector<ZipCentralEntry> *entries,
                             std::string *error);
