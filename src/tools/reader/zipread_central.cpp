// Walking the central directory into the members' table: one fixed record per member,
// the names in one arena, read in pieces of a megabyte (ZipCentralReader). An entry is taken only
// whole and sound: its extra fields within their length, a ZIP64 field holding exactly the values
// that stand in it, a well-formed AES field, a name or comment flagged UTF-8 that is UTF-8; an
// archive with one entry otherwise is refused as a whole.
#include "tools/reader/zipread.h"
#include "tools/reader/le_bytes.h"

#include "base/dos_cp437.h"

#include <sys/stat.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace
{

constexpr uint16_t FIELD_ZIP64 = 0x0001, FIELD_UNICODE_PATH = ZIPREAD_FIELD_UNICODE_PATH,
                   FIELD_AES = 0x9901;
constexpr uint16_t FLAG_ENCRYPTED = 0x0001, FLAG_STRONG = 0x0040, FLAG_UTF8 = 0x0800;
constexpr uint16_t METHOD_AES = 99;
constexpr uint8_t HOST_FAT = 0, HOST_HPFS = 6, HOST_UNIX = 3, HOST_NTFS = 10, HOST_VFAT = 14,
                  HOST_OSX = 19;
constexpr size_t NAME_BLOCK = 1u << 20;

enum class Encoding { ascii, utf8, cp437 };

// What a name's bytes read as: ASCII (printable, tab, CR, LF), else UTF-8 when every
// other byte starts a whole sequence, else code page 437.
Encoding guess(const unsigned char *s, size_t length)
{
    Encoding found = Encoding::ascii;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = s[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        found = Encoding::utf8;
        size_t more = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 0;
        if (more == 0 || i + more >= length)
            return Encoding::cp437;
        for (size_t k = 1; k <= more; k++)
            if ((s[i + k] & 0xc0) != 0x80)
                return Encoding::cp437;
        i += more;
    }
    return found;
}

void append_utf8(std::string *out, uint32_t c)
{
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xc0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else {
        out->push_back(char(0xe0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    }
}

// The DOS date and time of a header as seconds since 1970, read as local time (the
// last one kept: the members of one archive mostly share a few).
struct DosClock {
    uint32_t last = 0;
    int64_t seconds = 0;
    bool known = false;

    int64_t of(uint16_t time, uint16_t date)
    {
        uint32_t key = uint32_t(date) << 16 | time;
        if (known && key == last)
            return seconds;
        seconds = zipread_dos_mtime(time, date);
        last = key;
        known = true;
        return seconds;
    }
};

// Extra data as a careful reader takes it: fields within its length, and after them at
// most three zero bytes (the padding some aligning tools leave).
bool extra_sound(const unsigned char *x, size_t length)
{
    size_t at = 0;
    while (at + 4 <= length) {
        size_t size = get16(x + at + 2);
        if (at + 4 + size > length)
            return false;
        at += 4 + size;
    }
    for (; at < length; at++)
        if (x[at] != 0)
            return false;
    return true;
}

// A directory entry that names no directory: bsdtar's "./", or "/", "././".
bool names_nothing(const ZipMember &m)
{
    if (!m.is_dir)
        return false;
    for (size_t start = 0; start < m.name.size();) {
        size_t slash = m.name.find('/', start);
        if (slash == std::string_view::npos)
            slash = m.name.size();
        if (slash - start > 1 || (slash - start == 1 && m.name[start] != '.'))
            return false;
        start = slash + 1;
    }
    return true;
}

// The mode and kind of a member from its host, external attributes and name.
void describe_mode(ZipMember *m, uint8_t host, uint32_t attributes)
{
    bool named_dir = !m->name.empty() && m->name.back() == '/';
    m->unix_mode = false;
    if (host == HOST_UNIX && (attributes >> 16) != 0) {
        uint32_t mode = attributes >> 16;
        uint32_t type = mode & S_IFMT;
        if (type == S_IFREG || type == S_IFDIR || type == S_IFLNK) {
            m->mode = mode;
            m->unix_mode = true;
        } else if (type == 0) {
            // Permission bits without a type: keep them, the type follows the name.
            m->mode = (mode & 07777) | (named_dir ? S_IFDIR : S_IFREG);
            m->unix_mode = true;
        }
    }
    if (!m->unix_mode) {
        // DOS attributes: 0x10 directory, 0x01 read-only.
        bool dos_dir = (attributes & 0x10) != 0 && host != HOST_UNIX;
        if (named_dir || dos_dir)
            m->mode = S_IFDIR | 0755;
        else
            m->mode = S_IFREG | ((attributes & 0x01) ? 0444 : 0644);
    }
    // Device files, fifos and sockets in an archive are extracted as plain files.
    m->is_symlink = (m->mode & S_IFMT) == S_IFLNK && !named_dir;
    m->is_dir = named_dir || (m->mode & S_IFMT) == S_IFDIR;
    if (m->is_dir)
        m->mode = S_IFDIR | (m->mode & 07777);
}

// Copies the name into the archive's arena; false when out of memory.
bool keep_name(ZipArchive *a, const std::string &name, std::string_view *kept)
{
    if (name.size() > a->name_room) {
        size_t size = std::max(NAME_BLOCK, name.size());
        std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
        if (block == nullptr)
            return false;
        a->name_next = block.get();
        a->name_blocks.push_back(std::move(block));
        a->name_room = size;
    }
    if (!name.empty())
        memcpy(a->name_next, name.data(), name.size());
    *kept = std::string_view(a->name_next, name.size());
    a->name_next += name.size();
    a->name_room -= name.size();
    return true;
}

std::string entry_error(uint64_t number, const char *what)
{
    return "the archive is damaged (" + std::string(what) + " in central directory entry " +
           std::to_string(number) + ")";
}

// Reads the values that stand in the entry's ZIP64 field: each one whose own field is
// all ones, in order, and nothing else. false when the field is missing or holds
// other than those.
bool read_zip64(const unsigned char *extra, size_t extra_len, bool size_there, bool comp_there,
                bool offset_there, bool disk_there, uint64_t *size, uint64_t *comp_size,
                uint64_t *offset)
{
    uint16_t length = 0;
    const unsigned char *f = zipread_extra_field(extra, extra_len, FIELD_ZIP64, &length);
    if (f == nullptr)
        return false;
    size_t at = 0;
    uint64_t *values[3] = {size_there ? size : nullptr, comp_there ? comp_size : nullptr,
                           offset_there ? offset : nullptr};
    for (uint64_t *value : values) {
        if (value == nullptr)
            continue;
        if (at + 8 > length)
            return false;
        *value = get64(f + at);
        at += 8;
    }
    if (disk_there)
        at += 4;
    return at == length;
}

// The AES field of a member stored with method 99: its real method, cipher and whether
// the CRC counts. Empty reason when sound.
const char *read_aes(const unsigned char *extra, size_t extra_len, ZipMember *m, bool *crc_valid)
{
    uint16_t length = 0;
    const unsigned char *f = zipread_extra_field(extra, extra_len, FIELD_AES, &length);
    if (f == nullptr || length < 7)
        return "no sound AES field";
    uint16_t version = get16(f);
    if (version != 1 && version != 2)
        return "an AES field of an unknown version";
    // The second version does not use the CRC (its writers store 0, or anything): the
    // authentication code alone stands for the data.
    *crc_valid = version == 1;
    if (f[2] != 'A' || f[3] != 'E')
        return "an AES field of an unknown vendor";
    static const ZipEncryption ciphers[] = {ZipEncryption::aes128, ZipEncryption::aes192,
                                            ZipEncryption::aes256};
    if (f[4] < 1 || f[4] > 3)
        return "an AES field of an unknown strength";
    if (length != 7)
        return "an AES field of the wrong length";
    m->encryption = ciphers[f[4] - 1];
    m->method = get16(f + 5);
    return "";
}

} // namespace

bool zipread_name_of(const unsigned char *raw, size_t length, uint16_t flags, uint8_t host,
                     const unsigned char *field, size_t field_length, std::string *name)
{
    Encoding encoding = guess(raw, length);
    if ((flags & FLAG_UTF8) != 0 && encoding == Encoding::cp437)
        return false;
    bool unix_host = host == HOST_UNIX || host == HOST_OSX;
    // The Unicode path field stands for the name it was written for (same CRC-32).
    if (field != nullptr && field_length >= 5 && field[0] == 1 &&
        get32(field + 1) == libdeflate_crc32(0, raw, length) &&
        guess(field + 5, field_length - 5) != Encoding::cp437) {
        name->assign(reinterpret_cast<const char *>(field + 5), field_length - 5);
        encoding = Encoding::utf8;
    } else if (unix_host || (flags & FLAG_UTF8) != 0 || encoding != Encoding::cp437) {
        // Flagged UTF-8, or from a Unix system (the bytes its file system had, to the
        // first NUL), or ASCII or UTF-8 as they read.
        const void *nul = length > 0 ? memchr(raw, 0, length) : nullptr; // raw may be null then
        size_t kept =
            nul != nullptr ? size_t(static_cast<const unsigned char *>(nul) - raw) : length;
        name->assign(reinterpret_cast<const char *>(raw), kept);
    } else {
        name->clear();
        for (size_t i = 0; i < length; i++)
            // A NUL becomes a figure space, so that no converted name holds a NUL.
            append_utf8(name, raw[i] == 0 ? 0x2007 : dos_cp437_unicode(raw[i]));
    }
    if (zipread_backslash_separates(*name, host, encoding == Encoding::cp437))
        std::replace(name->begin(), name->end(), '\\', '/');
    return true;
}

bool zipread_backslash_separates(std::string_view name, uint8_t host, bool code_page)
{
    bool dos_host = host == HOST_FAT || host == HOST_HPFS || host == HOST_NTFS || host == HOST_VFAT;
    return dos_host && !code_page && name.find('/') == std::string_view::npos;
}

bool zipread_walk_central(ZipArchive *a, std::string *error)
{
    const ZipLayout &l = a->layout;
    ZipCentralReader r{a->fd.get(), l.cd_at, l.cd_at + l.cd_size,
                       std::vector<unsigned char>(ZIPREAD_CENTRAL_PIECE)};
    a->members.reserve(size_t(std::min<uint64_t>(l.entries, l.cd_size / ZIPREAD_CENTRAL_SIZE)));
    DosClock clock;
    std::string name;
    uint64_t number = 0;
    while (r.need(1)) {
        number++;
        uint64_t total = r.need(ZIPREAD_CENTRAL_SIZE)
                             ? zipread_central_entry_length(&r.buf[r.start], r.stop - r.start)
                             : 0;
        if (total == 0) {
            *error = "damaged central directory (entry " + std::to_string(number) + ")";
            return false;
        }
        if (!r.need(size_t(total))) {
            *error = "damaged central directory (entry " + std::to_string(number) + " cut short)";
            return false;
        }
        const unsigned char *e = &r.buf[r.start];
        r.start += size_t(total);
        uint8_t host = uint8_t(get16(e + 4) >> 8);
        uint16_t flags = get16(e + 8), stored_method = get16(e + 10);
        uint32_t crc = get32(e + 16), comp_size = get32(e + 20), size = get32(e + 24);
        size_t name_len = get16(e + 28), extra_len = get16(e + 30), comment_len = get16(e + 32);
        uint16_t disk = get16(e + 34);
        uint32_t attributes = get32(e + 38), offset = get32(e + 42);
        const unsigned char *raw = e + ZIPREAD_CENTRAL_SIZE, *extra = raw + name_len,
                            *comment = extra + extra_len;

        if (!extra_sound(extra, extra_len))
            return *error = entry_error(number, "extra fields that run past their end"), false;
        if ((flags & FLAG_UTF8) != 0 && guess(comment, comment_len) == Encoding::cp437)
            return *error = entry_error(number, "a comment flagged UTF-8 that is not"), false;
        uint16_t field_length = 0;
        const unsigned char *unicode =
            zipread_extra_field(extra, extra_len, FIELD_UNICODE_PATH, &field_length);
        if (!zipread_name_of(raw, name_len, flags, host, unicode, field_length, &name))
            return *error = entry_error(number, "a name flagged UTF-8 that is not"), false;

        ZipMember m{};
        m.index = number - 1;
        m.size = size;
        m.comp_size = comp_size;
        m.local_at = offset;
        m.size_zip64 = size == 0xFFFFFFFFu;
        m.comp_size_zip64 = comp_size == 0xFFFFFFFFu;
        if ((m.size_zip64 || m.comp_size_zip64 || offset == 0xFFFFFFFFu) &&
            !read_zip64(extra, extra_len, m.size_zip64, m.comp_size_zip64, offset == 0xFFFFFFFFu,
                        disk == 0xFFFF, &m.size, &m.comp_size, &m.local_at))
            return *error = entry_error(number, "a damaged ZIP64 field"), false;
        if (m.local_at > uint64_t(INT64_MAX) || m.local_at + l.shift < m.local_at)
            return *error = entry_error(number, "an offset out of range"), false;
        m.local_at += l.shift;
        m.method = stored_method;
        m.stored_method = stored_method;
        m.encryption = (flags & FLAG_ENCRYPTED) == 0 ? ZipEncryption::none
                       : (flags & FLAG_STRONG) != 0  ? ZipEncryption::unknown
                                                     : ZipEncryption::traditional;
        bool crc_valid = true;
        if (stored_method == METHOD_AES) {
            const char *why = read_aes(extra, extra_len, &m, &crc_valid);
            if (*why != '\0')
                return *error = entry_error(number, why), false;
        }
        m.crc = crc_valid ? crc : 0;
        m.stored_crc = crc;
        m.flags = flags;
        m.host = host;
        m.name_len = uint16_t(name_len);
        m.name_crc = libdeflate_crc32(0, raw, name_len);
        m.mtime_exact = zipread_extra_mtime(extra, extra_len, &m.mtime);
        if (!m.mtime_exact)
            m.mtime = clock.of(get16(e + 12), get16(e + 14));
        if (!keep_name(a, name, &m.name))
            return *error = "out of memory", false;
        describe_mode(&m, host, attributes);
        if (names_nothing(m))
            continue; // nothing to list, make or test
        a->members.push_back(m);
    }
    // As many entries as the end record declares; past 65,535 without ZIP64 records,
    // some writers let the 16-bit count wrap around.
    if (number != l.entries && !(number > l.entries && (number - l.entries) % 65536 == 0)) {
        *error =
            "the archive is damaged (inconsistent central directory: " + std::to_string(number) +
            " entries, " + std::to_string(l.entries) + " declared)";
        return false;
    }
    return true;
}
