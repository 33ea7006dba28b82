// Reading ZIP archives for pkunzip.exe, the self-extractor and pkzip's view.
//
// libzip parses the container (central directory, ZIP64, data descriptors; names see
// zipread_name); the member data is read raw (ZIP_FL_COMPRESSED) and
// decoded here: deflate whole with libdeflate when the member fits a bounded buffer,
// in pieces with zlib otherwise; Deflate64, BZip2, LZMA, XZ, Zstandard and PPMd in pieces
// by their decoders (zipread_decode.h). Nothing the archive declares is trusted for an
// allocation: buffers are capped, and a member that yields more or fewer bytes than
// it declares, or another CRC, is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/zipread_layout.h"

struct zip;
struct libdeflate_decompressor;

// One member as the central directory describes it.
struct ZipMember {
    uint64_t index;      // libzip's index
    std::string name;    // UTF-8; from a Unix host without the UTF-8 flag its bytes as
                         // stored; from other hosts code page 437 turned into UTF-8,
                         // with '\\' as '/'. bsdtar's "./" entry is left out.
    uint64_t size;       // uncompressed size, declared
    uint64_t comp_size;  // compressed size, declared
    uint32_t crc;        // CRC-32, declared
    uint16_t method;     // 0 stored, 8 deflated, others by number
    uint16_t encryption; // 0 none
    int64_t mtime;       // seconds since 1970 (from an extra field, else the DOS time)
    uint32_t mode;       // Unix mode bits with the file type (S_IFREG, S_IFDIR, S_IFLNK)
    bool unix_mode;      // mode came from the archive (else made up from the name)
    bool is_dir;
    bool is_symlink;
    // Its central directory entry as stored, for checking the local header; local_at
    // is ZIPREAD_UNKNOWN when the walk of the central directory did not find it.
    ZipCentralEntry central;
};

constexpr uint64_t ZIPREAD_UNKNOWN = ~0ull;

struct ZipArchive {
    zip *za;
    int fd = -1;                    // the file, for reading local headers
    std::vector<ZipMember> members; // in central-directory order
    ZipLayout layout;               // where the records are (layout_known)
    bool layout_known;
    // Something the reader worked around, for one line on standard error ("1000 extra
    // bytes in front of the archive ..."); empty when the archive is plain.
    std::string warning;
    // Work buffers (malloc'd, uninitialised), kept between members, never larger
    // than the caps below.
    unsigned char *in_buf;
    size_t in_cap;
    unsigned char *out_buf;
    size_t out_cap;
    libdeflate_decompressor *inflater;
};

// Members whose sizes are both at most this are inflated whole with libdeflate;
// larger ones are streamed in pieces of ZIPREAD_CHUNK bytes. With EXTRACT_THREADS
// readers at work that bounds the buffers to 4 x 64 MiB.
constexpr uint64_t ZIPREAD_WHOLE_CAP = 32u << 20;
constexpr size_t ZIPREAD_CHUNK = 1u << 18;
// Output piece of a streamed deflated member.
constexpr size_t ZIPREAD_OUT_CHUNK = 1u << 20;

// The name of member index as stored: UTF-8 when the archive flags it so (or plain
// ASCII); otherwise, from an archive made on Unix (or OS X), the bytes as they are (a
// Unix file system's names, which may hold any byte but '/' and NUL); from DOS or
// Windows, UTF-8 when the bytes read as such, else code page 437 turned into UTF-8,
// and there '\\' (their separator) becomes '/'.
std::string zipread_name(zip *za, uint64_t index);

// Opens an archive. false with a message ("not a ZIP archive", ...) in *error. An
// archive with bytes in front that its offsets do not count (some self-extractor
// makers leave them so) is read past those bytes, with a note in archive->warning;
// bytes after the end record are allowed.
bool zipread_open(const char *path, ZipArchive *archive, std::string *error);
void zipread_close(ZipArchive *archive);

enum ZipReadStatus {
    ZR_OK,
    ZR_CRC,         // data read, CRC-32 differs
    ZR_CORRUPT,     // compressed data invalid, or not the declared size
    ZR_TRUNCATED,   // the archive ends (or cannot be read) inside the member
    ZR_UNSUPPORTED, // a compression method this program cannot inflate
    ZR_ENCRYPTED,   // an encrypted member
    ZR_SINK,        // the sink refused the data (a write error; errno kept)
};

// Receives the uncompressed data in order; returns 0 to go on, non-zero to stop.
using ZipSink = int (*)(void *context, const unsigned char *data, size_t length);

// Reads one member, hands its bytes to sink, and checks size and CRC. A sink that
// is null only tests. *error gets a short explanation when the result is not ZR_OK.
ZipReadStatus zipread_member(ZipArchive *archive, const ZipMember &member, ZipSink sink,
                             void *context, std::string *error);

// true for the methods zipread_member decodes: stored, deflate, Deflate64, BZip2,
// LZMA, Zstandard, XZ, PPMd.
bool zipread_method_supported(uint16_t method);

// Checks the member's local header: its signature, and that its method, encryption
// flag, CRC-32 and sizes (when no data descriptor follows) agree with the central
// directory. ZR_CORRUPT with the reason in *error when they do not. A local name
// other than the central one is only a warning (*warning; the central one is used).
ZipReadStatus zipread_check_local(ZipArchive *archive, const ZipMember &member,
                                  std::string *warning, std::string *error);

// ---- encrypted members ---------------------------------------------------------
// Traditional PKWARE encryption and WinZip AES are decrypted (by libzip). The passwords
// are shared by every reader of the process; one that opened a member is tried first
// for the next. A password is checked against the member's check bytes when it is
// opened, so a wrong one is known before anything is written.

// A password to try (from a descriptor the user named).
void zipread_password_give(const std::string &password);
// Whether a member no known password opens may be asked for on the terminal (three
// tries, the prompt names the member). Off by default.
void zipread_password_allow_asking(bool allow);
bool zipread_password_may_ask();
// The set-up of a run: the password read from descriptor fd when one was named
// (--password-fd=N; then nobody is asked), else asking allowed when standard input is
// a terminal. false, with a message printed, when fd cannot be read.
bool zipread_password_setup(int fd);

// For an encrypted member, finds a password that opens it, asking when allowed:
// ZR_OK, or ZR_ENCRYPTED with *error ("wrong password", "encrypted: no password
// given ..."), or ZR_TRUNCATED when the archive cannot be read there. A member that is
// not encrypted is ZR_OK at once.
ZipReadStatus zipread_unlock(ZipArchive *archive, const ZipMember &member, std::string *error);

// true for WinZip AES; such a member may declare CRC 0 (AE-2), its authentication code
// standing for the CRC.
bool zipread_is_aes(const ZipMember &member);

// The extra fields a modification time is taken from, in the order they are tried
// (the first that holds one wins; without any, the DOS time of the header): NTFS holds
// 100 ns steps, the extended timestamp is the most common, the Unix fields are older.
constexpr uint16_t ZIPREAD_FIELD_NTFS = 0x000a, ZIPREAD_FIELD_EXTENDED = 0x5455,
                   ZIPREAD_FIELD_UNIX = 0x000d, ZIPREAD_FIELD_UX = 0x5855;
constexpr uint16_t ZIPREAD_TIME_FIELDS[] = {ZIPREAD_FIELD_NTFS, ZIPREAD_FIELD_EXTENDED,
                                            ZIPREAD_FIELD_UNIX, ZIPREAD_FIELD_UX};

// The modification time (whole seconds since 1970, UTC) that the extra field id with
// these bytes holds; false when it holds none or is too short.
bool zipread_field_mtime(uint16_t id, const unsigned char *data, size_t length, int64_t *mtime);

// Short words for a status ("CRC error", "unsupported compression method 14", ...).
const char *zipread_status_text(ZipReadStatus status);

// The method column of a listing, at most 6 characters: "Stored", "Defl", "Defl64",
// "BZip2", "LZMA", "Zstd", "XZ", "PPMd", or "M<n>" for others.
std::string zipread_method_name(uint16_t method);

// The DOS form of every member name, in member order: each path component as its
// 8.3 name or alias within its directory of the archive, joined by '/', with a
// trailing '/' for directory members.
std::vector<std::string> zipread_dos_forms(const ZipArchive *archive);

// The same over a plain list of names (the rule above; for tests and other readers).
std::vector<std::string> zipread_dos_forms_of(const std::vector<std::string> &names);
