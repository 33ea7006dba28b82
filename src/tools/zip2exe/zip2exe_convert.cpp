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

#include "base/io_full.h"
#include "base/unique_fd.h"

#include "tools/common/atomic_file.h"
#include "tools/common/names_shown.h"
#include "tools/common/pause_point.h"
#include "tools/reader/zipread.h"
#include "tools/reader/zipread_layout.h"
#include "tools/reader/le_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

constexpr uint64_t TAIL_CAP = 1ull << 30; // central directory and end records, at most

// Copies length bytes from the start of in to the end of out.
bool copy_head(int in, int out, uint64_t length)
{
    loff_t from = 0;
    while (length > 0) {
        ssize_t n = copy_file_range(in, &from, out, nullptr,
                                    size_t(length < (1u << 30) ? length : (1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not supported here: copy by hand below
        length -= uint64_t(n);
    }
    std::vector<unsigned char> buf(1u << 20);
    while (length > 0) {
        size_t want = length < buf.size() ? size_t(length) : buf.size();
        if (!pread_full(in, buf.data(), want, uint64_t(from)) || !write_full(out, buf.data(), want))
            return false;
        from += loff_t(want);
        length -= want;
    }
    return true;
}

// Moves every offset in tail (the file from the central directory to its end) by shift.
bool move_offsets(std::vector<unsigned char> *tail_bytes, const ZipLayout &l, uint64_t shift,
                  std::string *error)
{
    unsigned char *tail = tail_bytes->data();
    uint64_t at = 0, count = 0;
    while (at < l.cd_size) {
        unsigned char *e = tail + at;
        uint64_t total = zipread_central_entry_length(e, l.cd_size - at);
        if (total == 0 || total > l.cd_size - at) {
            *error = "damaged central directory (entry " + std::to_string(count + 1) + ")";
            return false;
        }
        uint64_t name_len = get16(e + 28), extra_len = get16(e + 30);
        uint32_t offset = get32(e + 42);
        if (offset == 0xFFFFFFFFu) {
            // The offset is in the ZIP64 extra field, after the sizes that overflowed.
            uint16_t size = 0;
            unsigned char *x = const_cast<unsigned char *>(
                zipread_extra_field(e + 46 + name_len, extra_len, 0x0001, &size));
            size_t skip =
                (get32(e + 24) == 0xFFFFFFFFu ? 8 : 0) + (get32(e + 20) == 0xFFFFFFFFu ? 8 : 0);
            bool moved = x != nullptr && skip + 8 <= size;
            if (moved)
                put64(x + skip, get64(x + skip) + shift);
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

// The checks the reader makes before it trusts a member's data: every member's local
// header agrees with its central directory entry.
bool readable(ZipArchive *archive, std::string *error)
{
    for (const ZipMember &m : archive->members) {
        std::string note;
        if (zipread_check_local(&archive->reader, m, &note, error) != ZipReadStatus::ok) {
            *error = shown_name(m.name) + ": " + *error;
            return false;
        }
    }
    return true;
}

// The first member the self-extractor cannot extract, named with its method or cipher in
// *error; true when there is none.
bool extractable(const ZipArchive &archive, std::string *error)
{
    for (const ZipMember &m : archive.members) {
        std::string shown = shown_name(m.name);
        if (!m.is_dir && !zipread_method_in_sfx(m.method)) {
            *error = "member " + shown + ": compression method " + std::to_string(m.method) + " (" +
                     zipread_method_full_name(m.method) +
                     ") is not one the self-extractor carries (" + zipread_sfx_methods() + ")";
            return false;
        }
        if (m.encryption == ZipEncryption::unknown) {
            *error =
                "member " + shown + ": strong encryption, which the self-extractor cannot decrypt";
            return false;
        }
    }
    return true;
}

// The program as the self-extractor will read it: the same members, each in place.
bool check_program(const char *path, size_t members, std::string *error)
{
    ZipArchive archive;
    bool ok = zipread_open(path, &archive, error) && readable(&archive, error) &&
              archive.warning.empty() && archive.members.size() == members;
    if (ok == false && error->empty())
        *error = "the program made does not read back as the archive";
    zipread_close(&archive);
    return ok;
}

} // namespace

Zip2ExeResult zip2exe_convert(const char *zip_path, const char *exe_path, const unsigned char *stub,
                              size_t stub_size, std::string *warning, std::string *error)
{
    warning->clear();
    UniqueFd in(open(zip_path, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in.valid() || fstat(in.get(), &st) != 0) {
        *error = std::string(zip_path) + ": " + strerror(errno);
        return Zip2ExeResult::BAD_ARCHIVE;
    }
    // The archive as pkunzip.exe reads it: what the reader refuses, or a member whose
    // local header does not match, would make a program that cannot restore it.
    ZipArchive archive;
    bool ok = zipread_open(zip_path, &archive, error) && readable(&archive, error);
    const ZipLayout l = archive.layout;
    const size_t members = archive.members.size();
    if (ok)
        *warning = archive.warning;
    if (ok && !extractable(archive, error)) {
        zipread_close(&archive);
        *error = std::string(zip_path) + ": " + *error + "; no program made";
        return Zip2ExeResult::UNSUPPORTED;
    }
    zipread_close(&archive);
    std::vector<unsigned char> tail;
    if (ok && l.end_at + l.end_size - l.cd_at > TAIL_CAP) {
        *error = "the central directory is too large";
        ok = false;
    }
    if (ok) {
        // Up to the end of the end record's comment: padding after it is left behind.
        tail.resize(size_t(l.end_at + l.end_size - l.cd_at));
        ok = pread_full(in.get(), tail.data(), tail.size(), l.cd_at);
        if (!ok)
            *error = std::string("cannot read: ") + strerror(errno);
    }
    // Data in front of the archive (an older self-extractor) stays; offsets that do not
    // count it are moved by it too.
    if (ok)
        ok = move_offsets(&tail, l, stub_size + l.shift, error);
    if (!ok) {
        *error = std::string(zip_path) + ": " + *error;
        return Zip2ExeResult::BAD_ARCHIVE;
    }

    // Written beside the program's name, checked, and renamed over it once complete.
    AtomicFile out;
    ok = atomic_begin(&out, exe_path) && write_full(out.fd.get(), stub, stub_size);
    if (ok)
        pause_point("zip2exe-writing");
    ok = ok && copy_head(in.get(), out.fd.get(), l.cd_at) &&
         write_full(out.fd.get(), tail.data(), tail.size());
    int saved = errno;
    in.reset();
    std::string unreadable;
    if (ok && !check_program(out.temp.c_str(), members, &unreadable)) {
        atomic_abandon(&out);
        *error = std::string(zip_path) + ": " + unreadable;
        return Zip2ExeResult::BAD_ARCHIVE;
    }
    if (ok) {
        ok = atomic_commit(&out, atomic_new_file_mode(true));
        saved = errno;
    }
    if (!ok) {
        atomic_abandon(&out);
        *error = std::string(exe_path) + ": " + strerror(saved);
        return Zip2ExeResult::NOT_WRITTEN;
    }
    return Zip2ExeResult::MADE;
}
