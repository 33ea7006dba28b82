// Opening the archive pkzip adds to, copying its members and their central entries.
// See zip_old.h.
#include "tools/pkzip/zip_old.h"
#include "base/io_full.h"

#include "tools/reader/le_bytes.h"
#include "tools/pkzip/zip_records.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace
{

struct EntryView {
    const unsigned char *p; // the fixed part
    uint16_t name_len, extra_len, comment_len;
    const unsigned char *name() const { return p + ZIP_CENTRAL_SIZE; }
    const unsigned char *extra() const { return p + ZIP_CENTRAL_SIZE + name_len; }
    uint64_t length() const { return ZIP_CENTRAL_SIZE + name_len + extra_len + comment_len; }
};

EntryView view(const unsigned char *p)
{
    return {p, get16(p + 28), get16(p + 30), get16(p + 32)};
}

// Where the offset lies in the ZIP64 field of an entry whose offset field says so:
// after the size and the compressed size when those stand there too.
size_t zip64_offset_at(const unsigned char *p)
{
    return size_t(8 * ((get32(p + 24) == ZIP_MAX32) + (get32(p + 20) == ZIP_MAX32)));
}

} // namespace

bool old_open(UniqueFd fd, const std::string &path, OldArchive *old, std::string *error)
{
    ZipArchive &a = old->archive;
    if (!zipread_open_fd(std::move(fd), path.c_str(), &a, error) ||
        !zipread_check_layout(&a, error))
        return false;
    const ZipLayout &l = a.layout;
    // The comment follows the 22 bytes of the end record (within the file: checked).
    std::string comment(size_t(l.end_size - 22), '\0');
    if (!comment.empty() &&
        !pread_full(a.fd.get(), reinterpret_cast<unsigned char *>(comment.data()), comment.size(),
                    l.end_at + 22)) {
        *error = "cannot read the archive comment";
        return false;
    }
    // A comment that holds an end record's signature is not carried over: after the new
    // archive's own end record, the one in it could be taken for the archive's.
    old->comment_dropped = memmem(comment.data(), comment.size(), "PK\x05\x06", 4) != nullptr;
    if (old->comment_dropped)
        comment.clear();
    old->comment = std::move(comment);
    old->place.assign(a.members.size(), OldPlace{0, true});
    old->names.reserve(a.members.size());
    old->front = l.cd_at;
    for (uint32_t i = 0; i < a.members.size(); i++) {
        old->names.emplace(a.members[i].name, i);
        old->front = std::min(old->front, a.members[i].local_at);
    }
    return true;
}

std::optional<uint32_t> old_find(const OldArchive *old, const std::string &name)
{
    auto found = old->names.find(std::string_view(name));
    if (found != old->names.end())
        return found->second;
    return std::nullopt;
}

int64_t old_mtime(const OldArchive *old, uint32_t i, bool *exact)
{
    const ZipMember &m = old->archive.members[i];
    *exact = m.mtime_exact;
    return m.mtime;
}

bool old_encrypted(const OldArchive *old, uint32_t i)
{
    return old->archive.members[i].encryption != ZipEncryption::none;
}

bool old_copy_front(OldArchive *old, ArchiveOut *out)
{
    return old->front == 0 || out_copy(out, old->archive.fd.get(), 0, old->front);
}

bool old_copy_kept(OldArchive *old, ArchiveOut *out)
{
    // The members in file order; each reaches to the next one's local header.
    const std::vector<ZipMember> &members = old->archive.members;
    std::vector<uint32_t> order(members.size());
    for (uint32_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&members](uint32_t a, uint32_t b) {
        return members[a].local_at < members[b].local_at;
    });
    size_t k = 0;
    while (k < order.size()) {
        // A run: from a kept member's start over the kept ones after it (and those at
        // the same offset) up to the first one that is not kept.
        if (!old->place[order[k]].kept) {
            k++;
            continue;
        }
        uint64_t start = members[order[k]].local_at;
        uint64_t new_start = out->size;
        size_t j = k;
        while (j < order.size() &&
               (old->place[order[j]].kept || members[order[j]].local_at == start)) {
            old->place[order[j]].new_at = new_start + (members[order[j]].local_at - start);
            j++;
        }
        uint64_t end = j < order.size() ? members[order[j]].local_at : old->archive.layout.cd_at;
        if (!out_copy(out, old->archive.fd.get(), start, end - start))
            return false;
        k = j;
    }
    return true;
}

bool old_each_central(const OldArchive *old, const OldCentralPut &put, std::string *error)
{
    const ZipArchive &a = old->archive;
    const ZipLayout &l = a.layout;
    ZipCentralReader r{a.fd.get(), l.cd_at, l.cd_at + l.cd_size,
                       std::vector<unsigned char>(ZIPREAD_CENTRAL_PIECE)};
    const char *const changed = "the archive changed while it was read";
    uint64_t number = 0;
    uint32_t next = 0; // the next member to meet (entries that are none are passed)
    while (r.need(1)) {
        uint64_t length = r.need(ZIP_CENTRAL_SIZE)
                              ? zipread_central_entry_length(&r.buf[r.start], r.stop - r.start)
                              : 0;
        if (length == 0 || !r.need(size_t(length))) {
            *error = changed;
            return false;
        }
        const unsigned char *entry = &r.buf[r.start];
        r.start += size_t(length);
        if (next < a.members.size() && a.members[next].index == number) {
            const ZipMember &m = a.members[next];
            if (get16(entry + 28) != m.name_len ||
                libdeflate_crc32(0, entry + ZIP_CENTRAL_SIZE, m.name_len) != m.name_crc) {
                *error = changed;
                return false;
            }
            if (!put(next, entry))
                return false;
            next++;
        }
        number++;
    }
    if (next != a.members.size()) {
        *error = changed;
        return false;
    }
    return true;
}

void old_put_central(const OldArchive *old, uint32_t i, const unsigned char *entry,
                     std::string *out)
{
    EntryView e = view(entry);
    const char *raw = reinterpret_cast<const char *>(e.p);
    uint64_t at = old->place[i].new_at;
    size_t start = out->size();
    if (get32(e.p + 42) == ZIP_MAX32) {
        // The offset is in the ZIP64 field already: changed there.
        out->append(raw, size_t(e.length()));
        unsigned char *copy = reinterpret_cast<unsigned char *>(out->data() + start);
        uint16_t size = 0;
        unsigned char *z = const_cast<unsigned char *>(
            zipread_extra_field(copy + ZIP_CENTRAL_SIZE + e.name_len, e.extra_len, 0x0001, &size));
        put64(z + zip64_offset_at(copy), at);
        return;
    }
    if (at < ZIP_MAX32) {
        out->append(raw, size_t(e.length()));
        put32(reinterpret_cast<unsigned char *>(out->data() + start + 42), uint32_t(at));
        return;
    }
    // The offset needs a ZIP64 field now: the entry is made again with one, holding the
    // sizes that stood in the old one, the other extra fields after it.
    uint16_t old_size = 0;
    const unsigned char *old_z = zipread_extra_field(e.extra(), e.extra_len, 0x0001, &old_size);
    std::string zip64;
    size_t sizes = zip64_offset_at(e.p);
    if (old_z && old_size >= sizes)
        zip64.assign(reinterpret_cast<const char *>(old_z), sizes);
    unsigned char offset[8];
    put64(offset, at);
    zip64.append(reinterpret_cast<const char *>(offset), 8);
    std::string others;
    const unsigned char *x = e.extra(), *x_end = e.extra() + e.extra_len;
    while (x_end - x >= 4) {
        uint16_t id = get16(x), len = get16(x + 2);
        if (len > x_end - x - 4)
            break;
        if (id != 0x0001)
            others.append(reinterpret_cast<const char *>(x), size_t(4 + len));
        x += 4 + len;
    }
    unsigned char head[4];
    put16(head, 0x0001);
    put16(head + 2, uint16_t(zip64.size()));
    out->append(raw, ZIP_CENTRAL_SIZE + e.name_len);
    out->append(reinterpret_cast<const char *>(head), 4);
    out->append(zip64);
    out->append(others);
    out->append(reinterpret_cast<const char *>(e.name() + e.name_len + e.extra_len), e.comment_len);
    unsigned char *copy = reinterpret_cast<unsigned char *>(out->data() + start);
    put16(copy + 6, std::max<uint16_t>(get16(copy + 6), 45));
    put16(copy + 30, uint16_t(4 + zip64.size() + others.size()));
    put32(copy + 42, ZIP_MAX32);
}
