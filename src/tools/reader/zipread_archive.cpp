// Opening an archive: its records found, its central directory walked into the table
// (zipread_central.cpp) and checked; readers for other threads.
#include "tools/reader/zipread.h"
#include "base/io_full.h"
#include "tools/reader/zipread_decode_private.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"

#include <libdeflate.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Central entries may point several members at one stretch of data, so a few
// kilobytes expand without end. Members of a sound archive hold their data once:
// their compressed sizes never add up to more than the file.
bool sizes_fit(const ZipArchive &archive, std::string *error)
{
    uint64_t total = 0, file_size = archive.layout.file_size;
    for (const ZipMember &m : archive.members) {
        // A size the file could not hold counts as one byte more than the file, so the sum cannot
        // wrap: with a 1000-byte file, a declared 2^64-1 adds 1001 and fails the next test.
        total += m.comp_size < file_size ? m.comp_size : file_size + 1;
        if (total > file_size) {
            std::string shown = shown_name_cut(std::string(m.name), MESSAGE_NAME_MAX);
            *error = "the archive is damaged: member " + shown +
                     " declares more data than the file holds (members overlap or sizes lie)";
            return false;
        }
    }
    return true;
}

} // namespace

bool zipread_reader_open(const ZipArchive *archive, ZipReader *reader, std::string *error)
{
    *reader = ZipReader{};
    // Borrowed, not owned: the archive must stay open and in place for as long as this reader is
    // used.
    reader->archive = archive;
    reader->inflater.reset(libdeflate_alloc_decompressor());
    if (reader->inflater == nullptr) {
        *error = "out of memory";
        return false;
    }
    return true;
}

bool zipread_reader_read(ZipReader *reader, unsigned char *buf, size_t length, uint64_t offset)
{
    const ZipArchive &archive = *reader->archive;
    // Large reads go past the window and leave it as it is, so the small records around them may
    // still be served from it.
    if (length > ZIPREAD_SMALL)
        return pread_full(archive.fd.get(), buf, length, offset);
    // Written with subtractions so that a huge offset cannot wrap. With window_at 1000 and
    // window_len 500, offset 1400 leaves 100 bytes: a length of 100 is held, 101 refills.
    bool held = offset >= reader->window_at && offset - reader->window_at <= reader->window_len &&
                length <= reader->window_len - (offset - reader->window_at);
    if (!held) {
        if (reader->window == nullptr) {
            reader->window.reset(new (std::nothrow) unsigned char[ZIPREAD_WINDOW]);
            if (reader->window == nullptr)
                return pread_full(archive.fd.get(), buf, length, offset);
        }
        uint64_t file_size = archive.layout.file_size;
        // The offset is tested first, else file_size - offset would wrap below zero.
        if (offset >= file_size || length > file_size - offset)
            return false;
        // Shorter than a full window near the end of the file, yet never shorter than length,
        // which is at most an eighth of the window and was just found to fit.
        size_t want = size_t(std::min<uint64_t>(ZIPREAD_WINDOW, file_size - offset));
        // Emptied before the read: a read that fails midway may have overwritten part of the
        // buffer, and the old window_at must not vouch for those bytes.
        reader->window_len = 0;
        // The refill asks for more than the caller did, so its failure is not yet the caller's:
        // the exact range is tried by itself.
        if (!pread_full(archive.fd.get(), reader->window.get(), want, offset))
            return pread_full(archive.fd.get(), buf, length, offset);
        reader->window_at = offset;
        reader->window_len = want;
    }
    memcpy(buf, reader->window.get() + (offset - reader->window_at), length);
    return true;
}

void InflaterFree::operator()(libdeflate_decompressor *inflater) const
{
    libdeflate_free_decompressor(inflater);
}

void zipread_reader_close(ZipReader *reader)
{
    *reader = ZipReader{};
}

bool zipread_open(const char *path, ZipArchive *archive, std::string *error)
{
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        *error = strerror(errno);
        zipread_close(archive);
        return false;
    }
    return zipread_open_fd(std::move(fd), path, archive, error);
}

bool zipread_open_fd(UniqueFd fd, const char *path, ZipArchive *archive, std::string *error)
{
    // Lets go of whatever an earlier open left here; the new descriptor is still in the parameter
    // and survives this.
    zipread_close(archive);
    archive->path = path;
    archive->fd = std::move(fd);
    struct stat file;
    if (fstat(archive->fd.get(), &file) != 0) {
        *error = strerror(errno);
        zipread_close(archive);
        return false;
    }
    std::string why;
    if (!zipread_locate(archive->fd.get(), uint64_t(file.st_size), &archive->layout, &why)) {
        *error = why;
        zipread_close(archive);
        return false;
    }
    // The order matters: the walk needs the descriptor and layout set above, and sizes_fit the
    // members it fills in. The first step to fail leaves its reason in *error.
    if (!zipread_walk_central(archive, error) || !sizes_fit(*archive, error) ||
        !zipread_reader_open(archive, &archive->reader, error)) {
        zipread_close(archive);
        return false;
    }
    if (archive->layout.shift > 0)
        archive->warning = std::to_string(archive->layout.shift) +
                           " extra bytes in front of the archive, not counted by its offsets "
                           "(reading it anyway)";
    if (archive->layout.comment_cut)
        archive->warning += std::string(archive->warning.empty() ? "" : "; ") +
                            "the archive's comment is cut short (the file ends inside it)";
    return true;
}

int zipread_open_told(const char *path, ZipArchive *archive)
{
    std::string error;
    if (!zipread_open(path, archive, &error)) {
        // Named by the caller's path, since the failed open has already cleared archive->path.
        report_name(path, "%s", error.c_str());
        return TOOL_EXIT_BAD_ARCHIVE;
    }
    if (archive->warning.empty())
        return TOOL_EXIT_OK;
    report_error("%s: warning: %s", shown_name(path).c_str(), archive->warning.c_str());
    return TOOL_EXIT_WARNING;
}

void zipread_close(ZipArchive *archive)
{
    zipread_reader_close(&archive->reader);
    archive->fd.reset();
    archive->path.clear();
    // Swapped with an empty vector because clear() would keep the table's memory allocated.
    std::vector<ZipMember>().swap(archive->members);
    archive->name_blocks.clear();
    // Reset along with the blocks, else the next walk's keep_name would write names into freed
    // memory.
    archive->name_next = nullptr;
    archive->name_room = 0;
    archive->layout = ZipLayout{};
    archive->warning.clear();
}
