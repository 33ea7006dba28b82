// Reading ZIP archives for pkunzip.exe, the self-extractor and zip2exe.exe.
//
// The reader walks the central directory itself (zipread_central.cpp) into a compact
// table: one fixed record per member, the names in one shared arena. A plain member is
// read where its local header says, with pread, and decoded here: deflate whole with
// libdeflate when the member fits a bounded buffer, in pieces with ISA-L otherwise (zlib
// in the self-extractor's reader);
// Deflate64, BZip2, LZMA, XZ, Zstandard and PPMd in pieces by their decoders
// (zipread_decode_private.h). WinZip AES members are decrypted and authenticated with our own
// library (tools/crypt), traditional encryption likewise (tools/crypt/zipcrypto.h).
// Nothing the archive declares is trusted for an allocation: buffers are capped, and a
// member that yields more or fewer bytes than it declares, or another CRC, is an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "tools/reader/zipread_layout.h"
#include "tools/crypt/winzip_aes.h"

struct libdeflate_decompressor;

// How a member is encrypted.
enum class ZipEncryption : uint8_t {
    none,
    traditional, // the original ZIP cipher (tools/crypt/zipcrypto.h)
    aes128,      // WinZip AES (method 99 with its field)
    aes192,
    aes256,
    unknown, // strong encryption (general purpose bit 6), which this reader cannot decrypt
};

// One member as the central directory describes it: a fixed record, its name in the
// archive's arena (valid while the archive is open).
struct ZipMember {
    std::string_view name; // UTF-8; from a Unix host without the UTF-8 flag its bytes as
                           // stored; from other hosts code page 437 turned into UTF-8,
                           // with '\\' as '/'. bsdtar's "./" entry is left out.
    uint64_t size;         // uncompressed size, declared
    uint64_t comp_size;    // compressed size, declared
    int64_t mtime;         // seconds since 1970 (zipread_extra_mtime, else the DOS time)
    uint64_t local_at;     // its local header's offset in the file (the shift added)
    uint64_t index;        // its entry's place in the central directory (from 0)
    uint32_t crc;          // CRC-32, declared (0 for an AES member of the second kind, AE-2)
    uint32_t mode;         // Unix mode bits with the file type (S_IFREG, S_IFDIR, S_IFLNK)
    // What the local header must agree with, as the central entry stores it.
    uint32_t name_crc;      // CRC-32 of the name's bytes as stored (before any conversion)
    uint32_t stored_crc;    // the CRC-32 field as stored
    uint16_t name_len;      // the name's length as stored
    uint16_t flags;         // general purpose bits
    uint16_t stored_method; // 99 for AES, whose real method is in its field
    uint16_t method;        // 0 stored, 8 deflated, others by number
    ZipEncryption encryption;
    bool size_zip64;      // the size stood in the ZIP64 field (0xFFFFFFFF in the entry)
    bool comp_size_zip64; // the compressed size did
    uint8_t host;         // the host byte of "version made by" (what the name is read by)
    bool unix_mode;       // mode came from the archive (else made up from the name)
    bool mtime_exact;     // mtime came from an extra field (else the DOS time: 2 s steps)
    bool is_dir;
    bool is_symlink;
};

constexpr uint64_t ZIPREAD_UNKNOWN = ~0ull;

struct ZipArchive;

// What a reader holds of libdeflate goes with it (defined with the reader).
struct InflaterFree {
    void operator()(libdeflate_decompressor *inflater) const;
};

// What one thread reads members with: the archive's table (shared, read-only), the
// archive's descriptor (read with pread only, so readers share it) and its own buffers.
// Everything it holds is its own and goes with it; zipread_reader_close lets it go early.
struct ZipReader {
    const ZipArchive *archive = nullptr;
    // Work buffers (uninitialised), kept between members, never larger than the caps
    // below.
    std::unique_ptr<unsigned char[]> in_buf;
    size_t in_cap = 0;
    std::unique_ptr<unsigned char[]> out_buf;
    size_t out_cap = 0;
    std::unique_ptr<libdeflate_decompressor, InflaterFree> inflater;
    // The file read ahead from window_at (window_len bytes held; made on first use), so
    // that the headers and data of small members side by side cost one read for many
    // of them.
    std::unique_ptr<unsigned char[]> window;
    uint64_t window_at = 0;
    size_t window_len = 0;
    // The WinZip AES keys of the member whose local header is at aes_keys_at, made when
    // its password was checked, so that reading it does not make them again.
    uint64_t aes_keys_at = ZIPREAD_UNKNOWN;
    WinzipAesKeys aes_keys{};
};

struct ZipArchive {
    std::string path;
    UniqueFd fd;                    // the file, read with pread only
    std::vector<ZipMember> members; // in central-directory order
    // The names' bytes: blocks that never move once written.
    std::vector<std::unique_ptr<char[]>> name_blocks;
    char *name_next = nullptr; // the free part of the last block
    size_t name_room = 0;      // its length
    ZipLayout layout{};        // where the records are
    // Something the reader worked around, for one line on standard error ("1000 extra
    // bytes in front of the archive ..."); empty when the archive is plain.
    std::string warning;
    ZipReader reader; // the reader of the thread that opened the archive
};

// Members whose sizes are both at most this are inflated whole with libdeflate;
// larger ones are streamed in pieces of ZIPREAD_CHUNK bytes. With EXTRACT_THREADS
// readers at work that bounds the buffers to 4 x 64 MiB.
constexpr uint64_t ZIPREAD_WHOLE_CAP = 32u << 20;
constexpr size_t ZIPREAD_CHUNK = 1u << 18;
// The largest work buffer a reader keeps once a member is done.
constexpr size_t ZIPREAD_OUT_CHUNK = 1u << 20;

// Whether the '\\' in a member name are separators: only in a name from DOS or
// Windows (FAT, HPFS, NTFS, VFAT) that holds no '/' and is ASCII or UTF-8 (code_page
// false). A name that holds '/' was written with '/' as its separator; a name in a
// code page may be a double-byte one, where 0x5C is the second byte of a character
// (code page 932's 0x95 0x5C); from any other host '\\' is an ordinary character.
// Where it is not a separator, it stays a character of the name, as Unix allows.
bool zipread_backslash_separates(std::string_view name, uint8_t host, bool code_page);

// The same rule over a central entry's parts: the name's bytes as stored, its general
// purpose bits, the host byte of "version made by", and the bytes of its Unicode path
// field (0x7075; null when none), which stands for the name when its CRC-32 matches
// (and is UTF-8). A name holding a NUL byte ends there. false when the name is flagged
// UTF-8 but is not.
bool zipread_name_of(const unsigned char *raw, size_t length, uint16_t flags, uint8_t host,
                     const unsigned char *unicode_field, size_t field_length, std::string *name);

// Opens an archive: finds its records, walks its central directory into the members'
// table and checks it (sizes that add up to more than the file, damaged entries and
// extra fields). false with a message ("not a ZIP archive", ...) in *error, the archive
// then closed. An archive with bytes in front that its offsets do not count (some
// self-extractor makers leave them so) is read past those bytes, with a note in
// archive->warning; bytes after the end record are allowed.
bool zipread_open(const char *path, ZipArchive *archive, std::string *error);
// The same over a file already open as fd (taken over); path names it (archive->path).
bool zipread_open_fd(UniqueFd fd, const char *path, ZipArchive *archive, std::string *error);
// Releases everything of the archive, its own reader included. Close every other reader
// first.
void zipread_close(ZipArchive *archive);

// zipread_open for a program that goes on to list or extract, with the verdict told on
// standard error the one way every archiver tells it: TOOL_EXIT_BAD_ARCHIVE after
// "PATH: reason" when the archive cannot be read (it is then closed); TOOL_EXIT_WARNING
// after "PATH: warning: ..." when it is read with a workaround; TOOL_EXIT_OK otherwise.
int zipread_open_told(const char *path, ZipArchive *archive);

// Walks the central directory of archive->layout (found, with archive->fd open) into
// archive->members. false with a reason when an entry is cut short or lacks its
// signature, its extra fields run past their end, a value that stands in the ZIP64
// field is missing there, an AES field is unsound, a name or comment flagged UTF-8 is
// not, or the entries are not as many as the end record declares.
bool zipread_walk_central(ZipArchive *archive, std::string *error);

// The read-ahead window and what is read through it: a member whose compressed size is
// at most ZIPREAD_SMALL has its local header, name and data read through the window.
constexpr size_t ZIPREAD_WINDOW = 1u << 18;
constexpr uint64_t ZIPREAD_SMALL = ZIPREAD_WINDOW / 8;

// Reads exactly length bytes of the archive at offset into buf, through the reader's
// window when length is at most ZIPREAD_SMALL (refilled from offset when it does not
// hold them), else straight from the file. false on a read error or when the file ends
// first.
bool zipread_reader_read(ZipReader *reader, unsigned char *buf, size_t length, uint64_t offset);

// A reader of another thread over the same (open) archive; false with *error when out of
// memory. Close it with zipread_reader_close before the archive.
bool zipread_reader_open(const ZipArchive *archive, ZipReader *reader, std::string *error);
void zipread_reader_close(ZipReader *reader);

enum class ZipReadStatus {
    ok,
    crc,         // data read, CRC-32 differs
    corrupt,     // compressed data invalid, or not the declared size
    truncated,   // the archive ends (or cannot be read) inside the member
    unsupported, // a compression method this program cannot inflate
    encrypted,   // an encrypted member
    sink,        // the sink refused the data (a write error; errno kept)
    memory,      // decoding it needs more memory than a member may have
};

// Receives the uncompressed data in order; returns 0 to go on, non-zero to stop.
using ZipSink = int (*)(void *context, const unsigned char *data, size_t length);

// Reads one member, hands its bytes to sink, and checks size and CRC. A sink that
// is null only tests. *error gets a short explanation when the result is not ZipReadStatus::ok.
ZipReadStatus zipread_member(ZipReader *reader, const ZipMember &member, ZipSink sink,
                             void *context, std::string *error);

// The two methods every reader reads itself; the others are in zipread_methods_private.h.
constexpr uint16_t ZIP_METHOD_STORED = 0, ZIP_METHOD_DEFLATED = 8;

// true for the methods zipread_member decodes: stored, deflate, Deflate64, BZip2,
// LZMA, Zstandard, XZ, PPMd (the self-extractor's reader: those zipread_method_in_sfx
// names).
bool zipread_method_supported(uint16_t method);

// true for the methods the self-extractor decodes (whichever reader asks).
bool zipread_method_in_sfx(uint16_t method);

// Their full names (zipread_method_full_name) in table order, joined by ", ".
std::string zipread_sfx_methods();

// Checks the member's local header: its signature, and that its method, encryption
// flag, CRC-32 and sizes (when no data descriptor follows) agree with the central
// directory. ZipReadStatus::corrupt with the reason in *error when they do not. A local name
// that means another than the central one is only a warning (*warning; the central one is
// used): read whole, with its Unicode path field and by the central entry's host, so that
// bytes that differ but say the same name warn of nothing.
ZipReadStatus zipread_check_local(ZipReader *reader, const ZipMember &member, std::string *warning,
                                  std::string *error);

// Checks the places of an open archive's members, as a writer that copies them whole
// needs them: each one's local header (as zipread_check_local does; another name is no
// fault), and its data within the file, ending before the next member's local header in
// file order (members may share one header) and before the central directory. false
// with the first fault, naming the member, in *error.
bool zipread_check_layout(ZipArchive *archive, std::string *error);

// ---- encrypted members ---------------------------------------------------------
// Traditional encryption and WinZip AES are decrypted by tools/crypt; AES's
// authentication code is compared over all of a member's data before zipread_member
// reports it read (ZipReadStatus::crc when it differs). The passwords
// are shared by every reader of the process; one that opened a member is tried first
// for the next. A password is checked against the member's check bytes when it is
// opened, so a wrong one is known before anything is written.

// A password to try (from a descriptor the user named).
void zipread_password_give(const std::string &password);
// Forgets every password given or learnt (a new run in the same process).
void zipread_password_forget();
// Whether a member no known password opens may be asked for on the terminal (three
// tries, the prompt names the member). Off by default.
void zipread_password_allow_asking(bool allow);
bool zipread_password_may_ask();
// The set-up of a run: the password read from descriptor fd when one was named
// (--password-fd=N; then nobody is asked), else asking allowed when standard input is
// a terminal. false, with a message printed, when fd cannot be read.
bool zipread_password_setup(int fd);

// For an encrypted member, finds a password that opens it, asking when allowed:
// ZipReadStatus::ok, or ZipReadStatus::encrypted with *error ("wrong password", "encrypted: no
// password given ..."), or ZipReadStatus::truncated when the archive cannot be read there. A member
// that is not encrypted is ZipReadStatus::ok at once.
ZipReadStatus zipread_unlock(ZipReader *reader, const ZipMember &member, std::string *error);

// true for WinZip AES. Its authentication code is always checked; the CRC only for the
// first kind (AE-1), the second (AE-2) carries none.
bool zipread_is_aes(const ZipMember &member);

// The extra fields a modification time is taken from, in the order they are tried
// (the first that holds one wins; without any, the DOS time of the header): NTFS holds
// 100 ns steps, the extended timestamp is the most common, the Unix fields are older.
constexpr uint16_t ZIPREAD_FIELD_NTFS = 0x000a, ZIPREAD_FIELD_EXTENDED = 0x5455,
                   ZIPREAD_FIELD_UNIX = 0x000d, ZIPREAD_FIELD_UX = 0x5855;
constexpr uint16_t ZIPREAD_TIME_FIELDS[] = {ZIPREAD_FIELD_NTFS, ZIPREAD_FIELD_EXTENDED,
                                            ZIPREAD_FIELD_UNIX, ZIPREAD_FIELD_UX};

// Modification times in seconds since 1970, UTC. The 32-bit fields count without a sign,
// as the tools that write and read them take them: 1970-01-01 to 2106-02-07 06:28:15.
// The NTFS field holds the times they cannot, and is believed from 1900-01-01 to
// 9999-12-31 (the years a date is shown with); outside that, and at 0 (unset), it is taken
// for none and the next field (in the end the DOS time) is used. pkzip writes by the same
// spans: the extended timestamp within the first, the NTFS field for the rest of the second.
constexpr int64_t ZIPREAD_TIME32_FIRST = 0, ZIPREAD_TIME32_LAST = 0xFFFFFFFFll;
constexpr int64_t ZIPREAD_TIME_FIRST = -2208988800ll, ZIPREAD_TIME_LAST = 253402300799ll;

// The modification time that the extra field id with these bytes holds; false when it
// holds none, one the spans above do not believe, or is too short.
bool zipread_field_mtime(uint16_t id, const unsigned char *data, size_t length, int64_t *mtime);

// A member's modification time from its extra fields (length bytes of them): the first of
// ZIPREAD_TIME_FIELDS that holds one. false when none does (the DOS time then counts).
bool zipread_extra_mtime(const unsigned char *extra, size_t length, int64_t *mtime);

// The DOS time and date of a header as seconds since 1970, read as local time.
int64_t zipread_dos_mtime(uint16_t time, uint16_t date);

// Short words for a status ("CRC error", "unsupported compression method 14", ...).
const char *zipread_status_text(ZipReadStatus status);

// The method column of a listing, at most 6 characters: "Stored", "Defl", "Defl64",
// "BZip2", "LZMA", "Zstd", "XZ", "PPMd", or "M<n>" for others.
std::string zipread_method_name(uint16_t method);

// The same methods by their full names, for pkzip -v: "Stored", "Deflate", "Defl64",
// "BZip2", "LZMA", "Zstd", "XZ", "PPMd", or "Other".
const char *zipread_method_full_name(uint16_t method);

// A method's name for a listing column of width characters, with '*' at its end for an
// encrypted member; a name too long to keep the mark gives way to it ("Deflat*").
std::string zipread_method_marked(const std::string &name, bool encrypted, size_t width);

// The DOS form of member names: each path component as its 8.3 name or alias within its
// directory of the archive, joined by '/', with a trailing '/' for directory members.
// Kept compact (a directory level and a DOS leaf name a member), joined on demand by
// zipread_dos_form. Refers to the archive's names: valid while the archive is open.
constexpr size_t ZIPREAD_DOS_NAME_SIZE = 13;                // 8 + dot + 3 + NUL
using ZipDosName = std::array<char, ZIPREAD_DOS_NAME_SIZE>; // empty: none, the name as stored
constexpr uint32_t ZIPREAD_NO_DIR = ~0u;
struct ZipDosForms {
    std::vector<uint32_t> member_dir; // each member's directory level (ZIPREAD_NO_DIR: a
                                      // name without components, whose form is empty)
    std::vector<ZipDosName> leaf;     // each member's last component
    // The directory levels; 0 is the top.
    std::vector<uint32_t> dir_parent;
    std::vector<std::string_view> dir_name; // as stored
    std::vector<ZipDosName> dir_dos;
};
ZipDosForms zipread_dos_forms(const ZipArchive *archive);
// The DOS form of member i.
std::string zipread_dos_form(const ZipDosForms &forms, const ZipArchive *archive, size_t i);

// The forms of a plain list of names, joined (the rule above; for tests and other readers).
std::vector<std::string> zipread_dos_forms_of(const std::vector<std::string> &names);
