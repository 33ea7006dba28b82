// Reading the old archive's central directory and copying its members. See zip_old.h.
#include "tools/pkzip/zip_old.h"

#include "tools/reader/le_bytes.h"
#include "tools/reader/zipread.h"
#include "tools/pkzip/zip_records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

constexpr uint8_t HOST_UNIX = 3, HOST_OSX = 19;

struct EntryView {
    const unsigned char *p; // the fixed part
    uint16_t name_len, extra_len, comment_len;
    const unsigned char *name() const { return p + ZIP_CENTRAL_SIZE; }
    const unsigned char *extra() const { return p + ZIP_CENTRAL_SIZE + name_len; }
    uint64_t length() const { return ZIP_CENTRAL_SIZE + name_len + extra_len + comment_len; }
};

EntryView view(const OldArchive *old, uint32_t i)
{
    const unsigned char *p = old->central.data() + old->members[i].entry_at;
    return {p, get16(p + 28), get16(p + 30), get16(p + 32)};
}

// Where the offset lies in the ZIP64 field of an entry whose offset field says so:
// after the size and the compressed size when those stand there too.
size_t zip64_offset_at(const unsigned char *p)
{
    return size_t(8 * ((get32(p + 24) == ZIP_MAX32) + (get32(p + 20) == ZIP_MAX32)));
}

} // namespace

bool old_open(UniqueFd fd, OldArchive *old, std::string *error)
{
    old->fd = std::move(fd);
    if (fstat(old->fd.get(), &old->st) != 0) {
        *error = strerror(errno);
        return false;
    }
    if (!zipread_locate(old->fd.get(), uint64_t(old->st.st_size), &old->layout, error))
        return false;
    const ZipLayout &l = old->layout;
    // The comment follows the 22 bytes of the end record (within the file: checked).
    std::string comment(size_t(l.end_size - 22), '\0');
    if (!comment.empty() &&
        !zipread_read_at(old->fd.get(), reinterpret_cast<unsigned char *>(comment.data()),
                         comment.size(), l.end_at + 22)) {
        *error = "cannot read the archive comment";
        return false;
    }
    old->comment = std::move(comment);
    old->central.resize(size_t(l.cd_size));
    if (l.cd_size > 0 &&
        !zipread_read_at(old->fd.get(), old->central.data(), size_t(l.cd_size), l.cd_at)) {
        *error = "cannot read the central directory";
        return false;
    }
    // Each entry needs 46 bytes: a count beyond that is a lie, not a reason to reserve.
    old->members.reserve(size_t(std::min<uint64_t>(l.entries, l.cd_size / ZIP_CENTRAL_SIZE)));
    old->names.reserve(old->members.capacity());
    uint64_t at = 0;
    const unsigned char *cd = old->central.data();
    while (at < l.cd_size) {
        uint64_t length = zipread_central_entry_length(cd + at, l.cd_size - at);
        if (length == 0 || length > l.cd_size - at) {
            *error = "damaged central directory";
            return false;
        }
        const unsigned char *p = cd + at;
        uint16_t name_len = get16(p + 28), extra_len = get16(p + 30);
        const unsigned char *extra = p + ZIP_CENTRAL_SIZE + name_len;
        uint64_t local = get32(p + 42);
        if (local == ZIP_MAX32) {
            uint16_t size = 0;
            const unsigned char *z = zipread_extra_field(extra, extra_len, ZIP_EXTRA_ZIP64, &size);
            size_t pos = zip64_offset_at(p);
            if (!z || size < pos + 8) {
                *error = "damaged central directory (ZIP64 field)";
                return false;
            }
            local = get64(z + pos);
        }
        local += l.shift;
        if (local >= l.cd_at) {
            *error = "damaged central directory (offset)";
            return false;
        }
        uint32_t index = uint32_t(old->members.size());
        old->members.push_back({at, local, 0, true});
        std::string_view raw(reinterpret_cast<const char *>(p + ZIP_CENTRAL_SIZE), name_len);
        old->names.emplace(raw, index);
        // A name another archiver stored in code page 437 (or with '\\') is found by the
        // name the reader shows too.
        bool plain = true;
        for (char c : raw)
            plain = plain && static_cast<unsigned char>(c) < 0x80 && c != '\\';
        if (!plain) {
            uint16_t field_len = 0;
            const unsigned char *field = zipread_extra_field(extra, extra_len, 0x7075, &field_len);
            std::string shown;
            if (zipread_name_of(p + ZIP_CENTRAL_SIZE, name_len, get16(p + 8), p[5], field,
                                field_len, &shown) &&
                shown != raw)
                old->shown_names.emplace(std::move(shown), index);
        }
        at += length;
    }
    if (old->members.size() != l.entries) {
        *error = "damaged central directory (entry count)";
        return false;
    }
    return true;
}

std::optional<uint32_t> old_find(const OldArchive *old, const std::string &name)
{
    auto found = old->names.find(std::string_view(name));
    if (found != old->names.end())
        return found->second;
    auto shown = old->shown_names.find(name);
    if (shown != old->shown_names.end())
        return shown->second;
    return std::nullopt;
}

int64_t old_mtime(const OldArchive *old, uint32_t i, bool *exact)
{
    EntryView e = view(old, i);
    int64_t mtime = 0;
    *exact = zipread_extra_mtime(e.extra(), e.extra_len, &mtime);
    return *exact ? mtime : zipread_dos_mtime(get16(e.p + 12), get16(e.p + 14));
}

bool old_copy_kept(OldArchive *old, ArchiveOut *out)
{
    // The members in file order; each reaches to the next one's local header.
    std::vector<uint32_t> order(old->members.size());
    for (uint32_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(), [old](uint32_t a, uint32_t b) {
        return old->members[a].local_at < old->members[b].local_at;
    });
    size_t k = 0;
    while (k < order.size()) {
        // A run: from a kept member's start over the kept ones after it (and those at
        // the same offset) up to the first one that is not kept.
        OldMember &first = old->members[order[k]];
        if (!first.kept) {
            k++;
            continue;
        }
        uint64_t start = first.local_at;
        uint64_t new_start = out->size;
        size_t j = k;
        while (j < order.size() &&
               (old->members[order[j]].kept || old->members[order[j]].local_at == start)) {
            OldMember &m = old->members[order[j]];
            m.new_at = new_start + (m.local_at - start);
            j++;
        }
        uint64_t end = j < order.size() ? old->members[order[j]].local_at : old->layout.cd_at;
        if (!out_copy(out, old->fd.get(), start, end - start))
            return false;
        k = j;
    }
    return true;
}

void old_put_central(const OldArchive *old, uint32_t i, std::string *out)
{
    EntryView e = view(old, i);
    const char *raw = reinterpret_cast<const char *>(e.p);
    uint64_t at = old->members[i].new_at;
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
