// Finding an archive's end record, ZIP64 records and central directory in its file,
// and the pieces of a central directory entry that every walk of it needs.
#include "tools/reader/zipread_layout.h"
#include "base/io_full.h"
#include "tools/reader/le_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

constexpr uint32_t SIG_END = 0x06054b50;
constexpr uint32_t SIG_END64 = 0x06064b50;
constexpr uint32_t SIG_LOCATOR64 = 0x07064b50;
constexpr uint64_t END_SIZE = 22, LOCATOR_SIZE = 20, END64_SIZE = 56;
constexpr uint64_t MAX_COMMENT = 65535;

bool has_signature(int fd, uint64_t at, uint32_t signature)
{
    unsigned char sig[4];
    return pread_full(fd, sig, 4, at) && get32(sig) == signature;
}

// The ZIP64 end record for the locator at l->locator_at: where the locator says, or,
// when the offsets leave out bytes in front, right before the locator.
bool find_end64(int fd, ZipLayout *l, std::string *error)
{
    unsigned char loc[LOCATOR_SIZE];
    if (!pread_full(fd, loc, sizeof loc, l->locator_at)) {
        *error = "cannot read the ZIP64 locator";
        return false;
    }
    uint64_t declared = get64(loc + 8);
    uint64_t candidates[2] = {declared,
                              l->locator_at >= END64_SIZE ? l->locator_at - END64_SIZE : ~0ull};
    for (uint64_t at : candidates) {
        unsigned char rec[END64_SIZE];
        if (at >= l->locator_at || l->locator_at - at < END64_SIZE ||
            !pread_full(fd, rec, sizeof rec, at) || get32(rec) != SIG_END64 ||
            get64(rec + 4) < END64_SIZE - 12 || get64(rec + 4) + 12 != l->locator_at - at)
            continue;
        l->end64_at = at;
        l->end64_size = get64(rec + 4) + 12;
        l->entries = get64(rec + 32);
        l->cd_size = get64(rec + 40);
        l->cd_offset = get64(rec + 48);
        return true;
    }
    *error = "damaged ZIP64 end record";
    return false;
}

// The layout named by the end record at end_at (its bytes at end); false with a reason
// when the record, the ZIP64 records or the central directory do not hold up.
bool layout_from_end(int fd, const unsigned char *end, uint64_t end_at, ZipLayout *l,
                     std::string *error)
{
    l->end_at = end_at;
    l->end_size = END_SIZE + get16(end + 20);
    l->entries = get16(end + 10);
    l->cd_size = get32(end + 12);
    l->cd_offset = get32(end + 16);
    l->zip64 = end_at >= LOCATOR_SIZE && has_signature(fd, end_at - LOCATOR_SIZE, SIG_LOCATOR64);
    l->end64_at = l->end64_size = l->locator_at = 0;
    if (!l->zip64 && (get16(end + 4) != 0 || get16(end + 6) != 0)) {
        *error = "archives on several disks are not supported";
        return false;
    }
    uint64_t cd_end = end_at;
    if (l->zip64) {
        l->locator_at = end_at - LOCATOR_SIZE;
        if (!find_end64(fd, l, error))
            return false;
        cd_end = l->end64_at;
    }
    if (l->cd_size > cd_end) {
        *error = "damaged central directory (size)";
        return false;
    }
    // Offsets that count from the file's start, else from where the archive begins.
    if (l->cd_offset <= cd_end - l->cd_size &&
        (l->cd_size == 0 || has_signature(fd, l->cd_offset, ZIPREAD_SIG_CENTRAL))) {
        l->cd_at = l->cd_offset;
    } else {
        l->cd_at = cd_end - l->cd_size;
        if (l->cd_at < l->cd_offset) {
            *error = "damaged central directory (offset)";
            return false;
        }
        if (l->cd_size > 0 && !has_signature(fd, l->cd_at, ZIPREAD_SIG_CENTRAL)) {
            *error = "damaged central directory (no entry where the end record points)";
            return false;
        }
    }
    l->shift = l->cd_at - l->cd_offset;
    if (l->zip64 && l->end64_at < l->cd_at + l->cd_size) {
        *error = "damaged ZIP64 end record";
        return false;
    }
    return true;
}

} // namespace

bool ZipCentralReader::need(size_t n)
{
    if (stop - start >= n)
        return true;
    if (uint64_t(n) > uint64_t(stop - start) + (end - at))
        return false;
    memmove(buf.data(), buf.data() + start, stop - start);
    stop -= start;
    start = 0;
    if (buf.size() < n)
        buf.resize(n);
    size_t want = buf.size() - stop;
    if (uint64_t(want) > end - at)
        want = size_t(end - at);
    if (!pread_full(fd, buf.data() + stop, want, at))
        return false;
    at += want;
    stop += want;
    return stop - start >= n;
}

bool zipread_locate(int fd, uint64_t file_size, ZipLayout *l, std::string *error)
{
    l->file_size = file_size;
    if (file_size < END_SIZE) {
        *error = "not a ZIP archive (too short)";
        return false;
    }
    // The end record stands within its largest comment of the end, or before padding:
    // look at the last 64 KiB and the record, and further back only when none is there.
    uint64_t window_size = END_SIZE + MAX_COMMENT + (1u << 20);
    size_t window = size_t(file_size < window_size ? file_size : window_size);
    std::vector<unsigned char> tail(window);
    uint64_t base = file_size - window;
    if (!pread_full(fd, tail.data(), window, base)) {
        *error = std::string("cannot read: ") + strerror(errno);
        return false;
    }
    // The last end record whose central directory holds up, as the other readers take it:
    // bytes after its comment are padding; a comment that runs past the end of the file
    // is cut short (said in comment_cut). An earlier record that would name other
    // members is never preferred to it.
    std::string first_error;
    for (long i = long(window) - long(END_SIZE); i >= 0; i--) {
        const unsigned char *rec = &tail[size_t(i)];
        if (get32(rec) != SIG_END)
            continue;
        ZipLayout candidate = *l;
        std::string why;
        if (!layout_from_end(fd, rec, base + uint64_t(i), &candidate, &why)) {
            if (first_error.empty())
                first_error = why;
            continue;
        }
        uint64_t reaches = uint64_t(i) + END_SIZE + get16(rec + 20);
        candidate.comment_cut = reaches > window;
        if (candidate.comment_cut)
            candidate.end_size = window - uint64_t(i);
        *l = candidate;
        return true;
    }
    *error = first_error.empty() ? "not a ZIP archive (no end of central directory)" : first_error;
    return false;
}

uint64_t zipread_central_entry_length(const unsigned char *e, uint64_t avail)
{
    if (avail < ZIPREAD_CENTRAL_SIZE || get32(e) != ZIPREAD_SIG_CENTRAL)
        return 0;
    return ZIPREAD_CENTRAL_SIZE + uint64_t(get16(e + 28)) + get16(e + 30) + get16(e + 32);
}

const unsigned char *zipread_extra_field(const unsigned char *x, size_t length, uint16_t id,
                                         uint16_t *size)
{
    size_t at = 0;
    while (at + 4 <= length) {
        uint16_t field = get16(x + at), field_size = get16(x + at + 2);
        if (at + 4 + field_size > length)
            return nullptr;
        if (field == id) {
            *size = field_size;
            return x + at + 4;
        }
        at += 4 + size_t(field_size);
    }
    return nullptr;
}
