// Opening an archive with libzip and describing its members from the central
// directory: names, sizes, CRC, method, Unix mode and modification time.
#include "tools/common/zipread.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"

#include <libdeflate.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The modification time from the central entry's extra fields, when one holds it.
bool field_mtime(zip_t *za, uint64_t index, int64_t *mtime)
{
    for (uint16_t id : ZIPREAD_TIME_FIELDS) {
        zip_uint16_t length = 0;
        const zip_uint8_t *data =
            zip_file_extra_field_get_by_id(za, index, id, 0, &length, ZIP_FL_CENTRAL);
        if (zipread_field_mtime(id, data, length, mtime))
            return true;
    }
    return false;
}

} // namespace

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
    // reading), else UTF-8 when the bytes read as such, else code page 437. Backslashes
    // are the separators of old DOS and Windows tools and become '/' before any check
    // looks at the name.
    const char *strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    const char *guessed = zip_get_name(za, index, 0);
    bool same = strict != nullptr && strcmp(raw, strict) == 0;
    std::string name = same || guessed == nullptr ? raw : guessed;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

namespace
{

// A directory entry that names no directory: bsdtar's "./", or "/", "././".
bool names_nothing(const ZipMember &m)
{
    if (!m.is_dir)
        return false;
    for (size_t start = 0; start < m.name.size();) {
        size_t slash = m.name.find('/', start);
        if (slash == std::string::npos)
            slash = m.name.size();
        if (slash - start > 1 || (slash - start == 1 && m.name[start] != '.'))
            return false;
        start = slash + 1;
    }
    return true;
}

void describe_mode(zip_t *za, ZipMember *m)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    bool named_dir = !m->name.empty() && m->name.back() == '/';
    m->unix_mode = false;
    if (zip_file_get_external_attributes(za, m->index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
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
        bool dos_dir = (attributes & 0x10) != 0 && opsys != ZIP_OPSYS_UNIX;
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

// libzip, or when it finds no archive, the archive found past the bytes in front
// that its offsets do not count. null with the reason in *error.
zip_t *open_container(const char *path, ZipArchive *archive, std::string *error)
{
    int code = 0;
    zip_t *za = zip_open(path, ZIP_RDONLY, &code);
    if (za == nullptr && (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) && archive->layout_known &&
        archive->layout.shift > 0) {
        const ZipLayout &l = archive->layout;
        zip_error_t e;
        zip_error_init(&e);
        zip_source_t *src =
            zip_source_file_create(path, l.shift, zip_int64_t(l.file_size - l.shift), &e);
        if (src != nullptr) {
            za = zip_open_from_source(src, ZIP_RDONLY, &e);
            if (za == nullptr)
                zip_source_free(src);
        }
        zip_error_fini(&e);
        if (za != nullptr)
            archive->warning = std::to_string(l.shift) +
                               " extra bytes in front of the archive, not counted by its offsets "
                               "(reading it anyway)";
    }
    if (za == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        if (code == ZIP_ER_NOZIP)
            *error = "not a ZIP archive";
        else if (code == ZIP_ER_INCONS)
            *error = "the archive is damaged (inconsistent central directory)";
        else
            *error = zip_error_strerror(&e);
        zip_error_fini(&e);
    }
    return za;
}

// Each member's central entry as stored, from a walk of our own; local_at stays
// unknown when the walk does not agree with libzip's count.
void place_members(ZipArchive *archive, uint64_t count)
{
    std::vector<ZipCentralEntry> entries;
    std::string why;
    bool walked = archive->layout_known &&
                  zipread_central_entries(archive->fd, archive->layout, &entries, &why) &&
                  entries.size() == count;
    for (ZipMember &m : archive->members) {
        if (walked)
            m.central = entries[m.index];
        else
            m.central = ZipCentralEntry{ZIPREAD_UNKNOWN, 0, 0, 0, 0, 0, 0, 0};
    }
}

} // namespace

bool zipread_open(const char *path, ZipArchive *archive, std::string *error)
{
    archive->za = nullptr;
    archive->members.clear();
    archive->inflater = nullptr;
    archive->in_buf = archive->out_buf = nullptr;
    archive->in_cap = archive->out_cap = 0;
    archive->warning.clear();
    archive->layout_known = false;
    archive->fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat file;
    if (archive->fd >= 0 && fstat(archive->fd, &file) == 0) {
        std::string why;
        archive->layout_known =
            zipread_locate(archive->fd, uint64_t(file.st_size), &archive->layout, &why);
    }
    zip_t *za = open_container(path, archive, error);
    if (za == nullptr) {
        zipread_close(archive);
        return false;
    }
    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) {
        *error = "cannot count the members";
        zip_close(za);
        zipread_close(archive);
        return false;
    }
    archive->members.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; i++) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            *error = "the archive is damaged: cannot read member " + std::to_string(i + 1);
            zip_discard(za);
            zipread_close(archive);
            return false;
        }
        ZipMember m{};
        m.index = uint64_t(i);
        m.name = zipread_name(za, m.index);
        m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        m.comp_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        m.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        m.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
        m.encryption = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) ? st.encryption_method : 0;
        m.mtime = (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) : 0;
        field_mtime(za, m.index, &m.mtime);
        describe_mode(za, &m);
        if (names_nothing(m))
            continue; // nothing to list, make or test
        archive->members.push_back(std::move(m));
    }
    // Central entries may point several members at one stretch of data, so a few
    // kilobytes expand without end. Members of a sound archive hold their data once:
    // their compressed sizes never add up to more than the file.
    if (archive->fd >= 0 && fstat(archive->fd, &file) == 0) {
        uint64_t total = 0, file_size = uint64_t(file.st_size);
        for (const ZipMember &m : archive->members) {
            total += m.comp_size < file_size ? m.comp_size : file_size + 1;
            if (total > file_size) {
                std::string shown = shown_name_cut(m.name, MESSAGE_NAME_MAX);
                *error = "the archive is damaged: member " + shown +
                         " declares more data than the file holds (members overlap or sizes lie)";
                zip_discard(za);
                zipread_close(archive);
                return false;
            }
        }
    }
    archive->inflater = libdeflate_alloc_decompressor();
    if (archive->inflater == nullptr) {
        *error = "out of memory";
        zip_discard(za);
        zipread_close(archive);
        return false;
    }
    place_members(archive, uint64_t(count));
    archive->za = za;
    return true;
}

void zipread_close(ZipArchive *archive)
{
    if (archive->fd >= 0)
        close(archive->fd);
    archive->fd = -1;
    if (archive->za != nullptr)
        zip_discard(archive->za); // read only: nothing to write back
    archive->za = nullptr;
    if (archive->inflater != nullptr)
        libdeflate_free_decompressor(archive->inflater);
    archive->inflater = nullptr;
    archive->members.clear();
    free(archive->in_buf);
    free(archive->out_buf);
    archive->in_buf = archive->out_buf = nullptr;
    archive->in_cap = archive->out_cap = 0;
}

std::string zipread_method_name(uint16_t method)
{
    switch (method) {
    case ZIP_CM_STORE:
        return "Stored";
    case ZIP_CM_DEFLATE:
        return "Defl";
    case ZIP_CM_DEFLATE64:
        return "Defl64";
    case ZIP_CM_BZIP2:
        return "BZip2";
    case ZIP_CM_LZMA:
        return "LZMA";
    case 93:
        return "Zstd";
    case 95:
        return "XZ";
    case 98:
        return "PPMd";
    default: {
        char buf[16];
        snprintf(buf, sizeof buf, "M%u", unsigned(method));
        return buf;
    }
    }
}
