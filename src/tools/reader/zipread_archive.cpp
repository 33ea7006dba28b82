// Opening an archive: its records found, its central directory walked into the table
// (zipread_central.cpp) and checked; readers for other threads; libzip over the same
// file, opened by a reader only for an encrypted member.
#include "tools/reader/zipread.h"
#include "tools/reader/zipread_decode.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"

#include <libdeflate.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

std::string zipread_name(zip_t *za, uint64_t index)
{
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr)
        return "";
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    bool unix_host = zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 &&
                     (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X);
    // Flagged UTF-8, or unflagged from a Unix system: the bytes its file system had,
    // whatever they are.
    if (unix_host)
        return raw;
    // From DOS or Windows: flagged UTF-8 or plain ASCII as it is (the same under every
    // reading), else UTF-8 when the bytes read as such, else code page 437 (libzip's
    // guess differs from the bytes only then).
    const char *strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    const char *guessed = zip_get_name(za, index, 0);
    bool same = strict != nullptr && strcmp(raw, strict) == 0;
    std::string name = same || guessed == nullptr ? raw : guessed;
    if (zipread_backslash_separates(name, opsys, name != raw))
        std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

namespace
{

// libzip over the archive, past the bytes in front that its offsets do not count. null
// with the reason in *error.
zip_t *open_container(const ZipArchive &archive, std::string *error)
{
    const ZipLayout &l = archive.layout;
    zip_error_t e;
    zip_error_init(&e);
    zip_t *za = nullptr;
    zip_source_t *src = zip_source_file_create(archive.path.c_str(), l.shift,
                                               zip_int64_t(l.file_size - l.shift), &e);
    if (src != nullptr) {
        za = zip_open_from_source(src, ZIP_RDONLY, &e);
        if (za == nullptr)
            zip_source_free(src);
    }
    if (za == nullptr)
        *error =
            zip_error_code_zip(&e) == ZIP_ER_NOZIP ? "not a ZIP archive" : zip_error_strerror(&e);
    zip_error_fini(&e);
    return za;
}

// Central entries may point several members at one stretch of data, so a few
// kilobytes expand without end. Members of a sound archive hold their data once:
// their compressed sizes never add up to more than the file.
bool sizes_fit(const ZipArchive &archive, std::string *error)
{
    uint64_t total = 0, file_size = archive.layout.file_size;
    for (const ZipMember &m : archive.members) {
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

zip_t *zipread_container(ZipReader *reader, std::string *error)
{
    if (reader->za != nullptr)
        return reader->za.get();
    const ZipArchive &archive = *reader->archive;
    zip_t *za = open_container(archive, error);
    if (za == nullptr)
        return nullptr;
    // libzip must see the entries this reader walked.
    uint64_t walked = archive.members.empty() ? 0 : archive.members.back().index + 1;
    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || uint64_t(count) < walked) {
        *error = "the archive reads differently a second time";
        zip_discard(za);
        return nullptr;
    }
    reader->za.reset(za);
    return za;
}

bool zipread_reader_open(const ZipArchive *archive, ZipReader *reader, std::string *error)
{
    *reader = ZipReader{};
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
    if (length > ZIPREAD_SMALL)
        return zipread_read_at(archive.fd.get(), buf, length, offset);
    bool held = offset >= reader->window_at && offset - reader->window_at <= reader->window_len &&
                length <= reader->window_len - (offset - reader->window_at);
    if (!held) {
        if (reader->window == nullptr) {
            reader->window.reset(new (std::nothrow) unsigned char[ZIPREAD_WINDOW]);
            if (reader->window == nullptr)
                return zipread_read_at(archive.fd.get(), buf, length, offset);
        }
        uint64_t file_size = archive.layout.file_size;
        if (offset >= file_size || length > file_size - offset)
            return false;
        size_t want = size_t(std::min<uint64_t>(ZIPREAD_WINDOW, file_size - offset));
        reader->window_len = 0;
        if (!zipread_read_at(archive.fd.get(), reader->window.get(), want, offset))
            return zipread_read_at(archive.fd.get(), buf, length, offset);
        reader->window_at = offset;
        reader->window_len = want;
    }
    memcpy(buf, reader->window.get() + (offset - reader->window_at), length);
    return true;
}

void ZipDiscard::operator()(zip *za) const
{
    zip_discard(za);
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
    std::vector<ZipMember>().swap(archive->members);
    archive->name_blocks.clear();
    archive->name_next = nullptr;
    archive->name_room = 0;
    archive->layout = ZipLayout{};
    archive->warning.clear();
}

// The methods the reader knows, with the names listings show for them.
struct MethodNames {
    uint16_t method;
    const char *column; // at most 6 characters
    const char *full;
};
static const MethodNames METHOD_NAMES[] = {
    {ZIP_CM_STORE, "Stored", "Stored"},
    {ZIP_CM_DEFLATE, "Defl", "Deflate"},
    {ZIP_CM_DEFLATE64, "Defl64", "Defl64"},
    {ZIP_CM_BZIP2, "BZip2", "BZip2"},
    {ZIP_CM_LZMA, "LZMA", "LZMA"},
    {93, "Zstd", "Zstd"},
    {ZIP_CM_XZ, "XZ", "XZ"},
    {ZIP_CM_PPMD, "PPMd", "PPMd"},
};

static const MethodNames *method_names(uint16_t method)
{
    for (const MethodNames &names : METHOD_NAMES) {
        if (names.method == method)
            return &names;
    }
    return nullptr;
}

std::string zipread_method_name(uint16_t method)
{
    if (const MethodNames *names = method_names(method))
        return names->column;
    char buf[16];
    snprintf(buf, sizeof buf, "M%u", unsigned(method));
    return buf;
}

const char *zipread_method_full_name(uint16_t method)
{
    const MethodNames *names = method_names(method);
    return names ? names->full : "Other";
}

std::string zipread_method_marked(const std::string &name, bool encrypted, size_t width)
{
    std::string shown = name.substr(0, width);
    if (encrypted && width > 0) {
        if (shown.size() >= width)
            shown.resize(width - 1);
        shown += '*';
    }
    return shown;
}
