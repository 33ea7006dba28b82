// Checking a member's local header against its central directory entry, as a
// careful reader does before trusting the data that follows it; and the members' places
// in the file, for a writer that copies them.
#include "tools/reader/zipread.h"
#include "base/io_full.h"
#include "tools/reader/zipread_layout.h"
#include "tools/reader/le_bytes.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"

#include <unistd.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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

// Whether the local name, read whole (with the local Unicode path field, and by the
// host of the central entry, which the local header does not name), means the central
// one: bytes that differ may still say the same ("test\\Hello.txt" from DOS is
// "test/Hello.txt"; a Unicode path field may give the name).
bool same_meaning(ZipReader *reader, const ZipMember &c, uint16_t flags, size_t name_len,
                  size_t extra_len)
{
    std::vector<unsigned char> raw(name_len + extra_len);
    if (!raw.empty() &&
        !pread_full(reader->archive->fd.get(), raw.data(), raw.size(), c.local_at + LOCAL_SIZE))
        return false;
    uint16_t field_len = 0;
    const unsigned char *field = zipread_extra_field(raw.data() + name_len, extra_len,
                                                     ZIPREAD_FIELD_UNICODE_PATH, &field_len);
    std::string meaning;
    return zipread_name_of(raw.data(), name_len, flags, c.host, field, field_len, &meaning) &&
           meaning == c.name;
}

// zipread_check_local, and where the member's data begins (*data_at).
ZipReadStatus check_local(ZipReader *reader, const ZipMember &c, std::string *warning,
                          std::string *error, uint64_t *data_at)
{
    warning->clear();
    error->clear();
    unsigned char head[LOCAL_SIZE];
    bool small = c.comp_size <= ZIPREAD_SMALL; // else not worth the window
    if (small ? !zipread_reader_read(reader, head, LOCAL_SIZE, c.local_at)
              : !pread_full(reader->archive->fd.get(), head, LOCAL_SIZE, c.local_at)) {
        *error = "the archive ends before the member's local header";
        return ZipReadStatus::truncated;
    }
    if (get32(head) != SIG_LOCAL) {
        *error = "no local header where the central directory points (offset " +
                 std::to_string(c.local_at) + ")";
        return ZipReadStatus::corrupt;
    }
    uint16_t flags = get16(head + 6), method = get16(head + 8);
    if ((flags & FLAG_ENCRYPTED) != (c.flags & FLAG_ENCRYPTED)) {
        *error = "the local header disagrees with the central directory about encryption";
        return ZipReadStatus::corrupt;
    }
    if (method != c.stored_method) {
        *error = disagree("method", method, c.stored_method, false);
        return ZipReadStatus::corrupt;
    }
    if ((flags & FLAG_DESCRIPTOR) == 0) {
        uint32_t crc = get32(head + 14), comp_size = get32(head + 18), size = get32(head + 22);
        if (crc != c.stored_crc) {
            *error = disagree("CRC-32", crc, c.stored_crc, true);
            return ZipReadStatus::corrupt;
        }
        // 0xFFFFFFFF stands for a size in the ZIP64 field (of either header).
        if (comp_size != c.comp_size && comp_size != 0xFFFFFFFFu && !c.comp_size_zip64) {
            *error = disagree("compressed size", comp_size, c.comp_size, false);
            return ZipReadStatus::corrupt;
        }
        if (size != c.size && size != 0xFFFFFFFFu && !c.size_zip64) {
            *error = disagree("size", size, c.size, false);
            return ZipReadStatus::corrupt;
        }
    }
    size_t name_len = get16(head + 26);
    *data_at = c.local_at + LOCAL_SIZE + name_len + get16(head + 28);
    bool same_name = name_len == c.name_len;
    if (same_name && name_len > 0) {
        unsigned char name[65535];
        same_name = (small ? zipread_reader_read(reader, name, name_len, c.local_at + LOCAL_SIZE)
                           : pread_full(reader->archive->fd.get(), name, name_len,
                                        c.local_at + LOCAL_SIZE)) &&
                    libdeflate_crc32(0, name, name_len) == c.name_crc;
    }
    if (!same_name && !same_meaning(reader, c, get16(head + 6), name_len, get16(head + 28)))
        *warning = "the local header holds another name; the central directory's is used";
    return ZipReadStatus::ok;
}

} // namespace

ZipReadStatus zipread_check_local(ZipReader *reader, const ZipMember &c, std::string *warning,
                                  std::string *error)
{
    uint64_t data_at = 0;
    return check_local(reader, c, warning, error, &data_at);
}

bool zipread_check_layout(ZipArchive *archive, std::string *error)
{
    const std::vector<ZipMember> &members = archive->members;
    std::vector<uint32_t> order(members.size());
    for (uint32_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&members](uint32_t a, uint32_t b) {
        return members[a].local_at < members[b].local_at;
    });
    const uint64_t cd_at = archive->layout.cd_at;
    std::string warning;
    for (size_t k = 0; k < order.size(); k++) {
        const ZipMember &m = members[order[k]];
        auto damaged = [&](const std::string &why) {
            *error = "the archive is damaged: member " +
                     shown_name_cut(std::string(m.name), MESSAGE_NAME_MAX) + ": " + why;
            return false;
        };
        uint64_t data_at = 0;
        if (check_local(&archive->reader, m, &warning, error, &data_at) != ZipReadStatus::ok)
            return damaged(*error);
        // Members may share a header; the data ends before the next header, or before
        // the central directory for the last member.
        size_t next = k + 1;
        while (next < order.size() && members[order[next]].local_at == m.local_at)
            next++;
        uint64_t limit = next < order.size() ? members[order[next]].local_at : cd_at;
        if (data_at > limit || m.comp_size > limit - data_at)
            return damaged(next < order.size() ? "its data runs into the next member"
                                               : "its data runs into the central directory");
    }
    return true;
}
