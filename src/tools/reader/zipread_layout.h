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
    uint64_t end_size; // 22 bytes and its comment (as much of it as the file holds); any
                       // bytes after it are not the archive's
    bool comment_cut;  // the comment's declared length runs past the end of the file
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

// Finds the records of the archive in the open file fd of file_size bytes. The end
// record is the last one in the file whose central directory holds up (the one other
// ZIP readers take, so that all see the same members): one whose comment runs past the
// end of the file is taken with its comment cut short (comment_cut), and bytes after
// the end record (block padding) are allowed. An end record that points at nothing
// sound (one hidden in a comment) gives way to an earlier one. false with a reason in
// *error when there is no sound end record.
bool zipread_locate(int fd, uint64_t file_size, ZipLayout *layout, std::string *error);

// A central directory entry: 46 bytes, then its name, extra field and comment.
constexpr uint32_t ZIPREAD_SIG_CENTRAL = 0x02014b50;
constexpr size_t ZIPREAD_CENTRAL_SIZE = 46;

// Reads a central directory (or any stretch of the file) front to back in pieces: need(n)
// makes n bytes available at buf[start], reading on from at up to end; false when the
// stretch ends first or cannot be read. The caller moves start past what it used.
constexpr size_t ZIPREAD_CENTRAL_PIECE = 1u << 20;
struct ZipCentralReader {
    int fd;
    uint64_t at, end;
    std::vector<unsigned char> buf; // ZIPREAD_CENTRAL_PIECE bytes to begin with
    size_t start = 0, stop = 0;     // the unread bytes of buf
    bool need(size_t n);
};

// The whole length of the central directory entry at entry, of which avail bytes are at
// hand: 0 when fewer than 46 are, or the signature is missing. The length may exceed
// avail (the caller reads on, or the entry is cut short).
uint64_t zipread_central_entry_length(const unsigned char *entry, uint64_t avail);

// The Unicode path field: a version byte, the CRC-32 of the name as stored, the name in
// UTF-8.
constexpr uint16_t ZIPREAD_FIELD_UNICODE_PATH = 0x7075;

// The first extra field with this id in the extra data (length bytes): its data and
// *size, or null when there is none before the fields run out or one runs past the end.
const unsigned char *zipread_extra_field(const unsigned char *extra, size_t length, uint16_t id,
                                         uint16_t *size);
