// Making a self-extractor: the stub program, then the archive, with every offset
// the archive holds moved by the stub's size (and by any data that already stood in
// front of the archive), so that the result is an ordinary ZIP file as well: every
// ZIP reader finds the central directory at the end and the members where it says.
//
// Offsets live in the central directory (each member's local header, as 4 bytes or
// in its ZIP64 extra field), in the end record, and in the ZIP64 end record and its
// locator. Only the central directory and the records after it are held in memory;
// the member data is copied through.
#include "tools/zip2exe/zip2exe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SIG_CENTRAL = 0x02014b50;
constexpr uint32_t SIG_END = 0x06054b50;
constexpr uint32_t SIG_END64 = 0x06064b50;
constexpr uint32_t SIG_LOCATOR64 = 0x07064b50;
constexpr uint64_t TAIL_CAP = 1ull << 30; // central directory and end records, at most

uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const unsigned char *p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }
uint64_t get64(const unsigned char *p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
void put64(unsigned char *p, uint64_t v) {
    for (int i = 0; i < 8; i++)
        p[i] = uint8_t(v >> (8 * i));
}

bool read_at(int fd, unsigned char *buf, size_t length, uint64_t offset) {
    while (length > 0) {
        ssize_t n = pread(fd, buf, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        length -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool write_all(int fd, const unsigned char *buf, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, buf, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        buf += n;
        length -= size_t(n);
    }
    return true;
}

// Copies length bytes from the start of in to the end of out.
bool copy_head(int in, int out, uint64_t length) {
    loff_t from = 0;
    while (length > 0) {
        ssize_t n = copy_file_range(in, &from, out, nullptr, size_t(length < (1u << 30) ? length : (1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not supported here: copy by hand below
        length -= uint64_t(n);
    }
    std::vector<unsigned char> buf(1u << 20);
    while (length > 0) {
        size_t want = length < buf.size() ? size_t(length) : buf.size();
        if (!read_at(in, buf.data(), want, uint64_t(from)) || !write_all(out, buf.data(), want))
            return false;
        from += loff_t(want);
        length -= want;
    }
    return true;
}

// Where the archive's records are, as found in the file.
struct Layout {
    uint64_t file_size;
    uint64_t end_at;        // the end of central directory record
    bool zip64;
    uint64_t end64_at;      // the ZIP64 end record, when zip64
    uint64_t locator_at;    // its locator, when zip64
    uint64_t cd_at;         // the central directory, as found
    uint64_t cd_size;
    uint64_t cd_offset;     // as declared
    uint64_t entries;
};

// Reads the layout from the end record at end_at (its 22 bytes at end); false with a
// reason when the record, the ZIP64 records or the central directory it names are not sound.
bool layout_from_end(int fd, const unsigned char *end, uint64_t end_at, Layout *l,
                     std::string *error) {
    l->end_at = end_at;
    if (get16(end + 4) != 0 || get16(end + 6) != 0) {
        *error = "archives on several disks are not supported";
        return false;
    }
    l->entries = get16(end + 10);
    l->cd_size = get32(end + 12);
    l->cd_offset = get32(end + 16);
    l->zip64 = false;
    uint64_t cd_end = l->end_at;
    if (l->end_at >= 20) {
        unsigned char loc[20];
        if (read_at(fd, loc, 20, l->end_at - 20) && get32(loc) == SIG_LOCATOR64) {
            l->zip64 = true;
            l->locator_at = l->end_at - 20;
            unsigned char rec[56];
            // The ZIP64 end record stands right before its locator.
            if (l->locator_at < 56 || !read_at(fd, rec, 56, l->locator_at - 56) ||
                get32(rec) != SIG_END64 || get64(rec + 4) != 44) {
                *error = "damaged or unusual ZIP64 end record";
                return false;
            }
            l->end64_at = l->locator_at - 56;
            l->entries = get64(rec + 32);
            l->cd_size = get64(rec + 40);
            l->cd_offset = get64(rec + 48);
            cd_end = l->end64_at;
        }
    }
    if (l->cd_size > cd_end || l->cd_size > TAIL_CAP) {
        *error = "damaged central directory (size)";
        return false;
    }
    l->cd_at = cd_end - l->cd_size;
    if (l->cd_at < l->cd_offset) {
        *error = "damaged central directory (offset)";
        return false;
    }
    unsigned char sig[4];
    if (l->cd_size > 0 && (!read_at(fd, sig, 4, l->cd_at) || get32(sig) != SIG_CENTRAL)) {
        *error = "damaged central directory (no entry where the end record points)";
        return false;
    }
    return true;
}

bool find_layout(int fd, uint64_t file_size, Layout *l, std::string *error) {
    l->file_size = file_size;
    if (file_size < 22) {
        *error = "not a ZIP archive (too short)";
        return false;
    }
    size_t window = size_t(file_size < 65557 ? file_size : 65557);
    std::vector<unsigned char> tail(window);
    if (!read_at(fd, tail.data(), window, file_size - window)) {
        *error = std::string("cannot read: ") + strerror(errno);
        return false;
    }
    // The last end record whose comment reaches exactly to the end of the file and which
    // names a sound central directory: a comment may itself hold something that looks like
    // an end record, so a candidate that does not hold up gives way to an earlier one.
    std::string first_error;
    for (long i = long(window) - 22; i >= 0; i--) {
        if (get32(&tail[size_t(i)]) != SIG_END ||
            uint64_t(i) + 22 + get16(&tail[size_t(i) + 20]) != window)
            continue;
        if (layout_from_end(fd, &tail[size_t(i)], file_size - window + uint64_t(i), l, error))
            return true;
        if (first_error.empty())
            first_error = *error;
    }
    *error = first_error.empty() ? "not a ZIP archive (no end of central directory)" : first_error;
    return false;
}

// Moves every offset in tail (the file from the central directory to its end) by shift.
bool move_offsets(std::vector<unsigned char> *tail_bytes, const Layout &l, uint64_t shift,
                  std::string *error) {
    unsigned char *tail = tail_bytes->data();
    uint64_t at = 0, count = 0;
    while (at < l.cd_size) {
        if (l.cd_size - at < 46 || get32(tail + at) != SIG_CENTRAL) {
            *error = "damaged central directory (entry " + std::to_string(count + 1) + ")";
            return false;
        }
        unsigned char *e = tail + at;
        uint64_t name_len = get16(e + 28), extra_len = get16(e + 30), comment_len = get16(e + 32);
        uint64_t total = 46 + name_len + extra_len + comment_len;
        if (total > l.cd_size - at) {
            *error = "damaged central directory (entry " + std::to_string(count + 1) + ")";
            return false;
        }
        uint32_t offset = get32(e + 42);
        if (offset == 0xFFFFFFFFu) {
            // The offset is in the ZIP64 extra field, after the sizes that overflowed.
            unsigned char *x = e + 46 + name_len, *x_end = x + extra_len;
            bool moved = false;
            while (x + 4 <= x_end) {
                uint16_t id = get16(x), size = get16(x + 2);
                if (x + 4 + size > x_end)
                    break;
                if (id == 0x0001) {
                    size_t skip = (get32(e + 24) == 0xFFFFFFFFu ? 8 : 0) +
                                  (get32(e + 20) == 0xFFFFFFFFu ? 8 : 0);
                    if (skip + 8 <= size) {
                        put64(x + 4 + skip, get64(x + 4 + skip) + shift);
                        moved = true;
                    }
                    break;
                }
                x += 4 + size;
            }
            if (!moved) {
                *error = "damaged ZIP64 field in entry " + std::to_string(count + 1);
                return false;
            }
        } else {
            uint64_t moved = uint64_t(offset) + shift;
            if (moved >= 0xFFFFFFFFu) {
                *error = "the archive is too large to put behind a program";
                return false;
            }
            put32(e + 42, uint32_t(moved));
        }
        at += total;
        count++;
    }
    if (count != l.entries && !(l.entries == 0xFFFF && !l.zip64)) {
        *error = "damaged central directory (" + std::to_string(count) + " entries, " +
                 std::to_string(l.entries) + " declared)";
        return false;
    }
    unsigned char *end = tail + (l.end_at - l.cd_at);
    if (get32(end + 16) != 0xFFFFFFFFu) {
        uint64_t moved = get32(end + 16) + shift;
        if (moved >= 0xFFFFFFFFu && !l.zip64) {
            *error = "the archive is too large to put behind a program";
            return false;
        }
        put32(end + 16, moved >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(moved));
    }
    if (l.zip64) {
        unsigned char *end64 = tail + (l.end64_at - l.cd_at);
        put64(end64 + 48, get64(end64 + 48) + shift);
        unsigned char *locator = tail + (l.locator_at - l.cd_at);
        put64(locator + 8, get64(locator + 8) + shift);
    }
    return true;
}

} // namespace

bool zip2exe_convert(const char *zip_path, const char *exe_path, const unsigned char *stub,
                     size_t stub_size, std::string *error) {
    int in = open(zip_path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        *error = std::string(zip_path) + ": " + strerror(errno);
        if (in >= 0)
            close(in);
        return false;
    }
    Layout l;
    std::vector<unsigned char> tail;
    bool ok = find_layout(in, uint64_t(st.st_size), &l, error);
    if (ok) {
        tail.resize(size_t(l.file_size - l.cd_at));
        ok = read_at(in, tail.data(), tail.size(), l.cd_at);
        if (!ok)
            *error = std::string("cannot read: ") + strerror(errno);
    }
    // Data in front of the archive (an older self-extractor) stays, and counts too.
    if (ok)
        ok = move_offsets(&tail, l, stub_size + (l.cd_at - l.cd_offset), error);
    if (!ok) {
        *error = std::string(zip_path) + ": " + *error;
        close(in);
        return false;
    }

    // Written beside the program's name and renamed over it once complete.
    std::string temp = std::string(exe_path) + ".tmpXXXXXX";
    int out = mkostemp(&temp[0], O_CLOEXEC);
    if (out < 0) {
        *error = std::string(exe_path) + ": " + strerror(errno);
        close(in);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    ok = write_all(out, stub, stub_size) && copy_head(in, out, l.cd_at) &&
         write_all(out, tail.data(), tail.size()) && fchmod(out, 0777 & ~mask) == 0 &&
         fsync(out) == 0;
    int saved = errno;
    close(in);
    if (close(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), exe_path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        *error = std::string(exe_path) + ": " + strerror(saved);
        return false;
    }
    // The new name reaches the disk with the directory.
    std::string dir = exe_path;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}
