// The -v listing. See zip_view.h.
#include "tools/pkzip/zip_view.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/reader/zipread.h"
#include "tools/common/progress_terminal.h"
#include "tools/pkzip/zip_time.h"

#include <zip.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <string>

// The name of member index as stored: UTF-8 when the archive flags it so (or plain
// ASCII); otherwise, from an archive made on Unix (or OS X), the bytes as they are; from
// DOS or Windows, UTF-8 when the bytes read as such, else code page 437 turned into
// UTF-8. '\\' becomes '/' where zipread_backslash_separates says.
static std::string zipread_name(zip_t *za, uint64_t index)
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

// Percentage saved, as shown in the Ratio column.
static unsigned ratio_of(uint64_t size, uint64_t comp)
{
    if (size == 0 || comp >= size)
        return 0;
    return unsigned((size - comp) * 100 / size);
}

static bool put_line(Pager *pager, const std::string &line)
{
    if (!pager_next_line(pager))
        return false;
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    return true;
}

int zip_view_archive(const char *path)
{
    int code = 0;
    zip_t *za = zip_open(path, ZIP_RDONLY, &code);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        report_name(path, "%s", zip_error_strerror(&error));
        zip_error_fini(&error);
        return TOOL_EXIT_BAD_ARCHIVE;
    }
    Pager pager;
    pager_init(&pager);
    char line[4096];
    zip_int64_t count = zip_get_num_entries(za, 0);
    put_line(&pager, "Archive: " + shown_name(path));
    put_line(&pager, "    Length Method        Size Ratio Date       Time  CRC-32   Name");
    put_line(&pager, "---------- ------- ---------- ----- ---------- ----- -------- ----");
    uint64_t total_size = 0, total_comp = 0;
    int status = TOOL_EXIT_OK;
    for (zip_int64_t i = 0; i < count && !pager.stopped; i++) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            report_name(path, "member %" PRId64 ": %s", i, zip_strerror(za));
            status = TOOL_EXIT_BAD_ARCHIVE;
            continue;
        }
        bool exact = false;
        time_t t = time_t(member_mtime(za, zip_uint64_t(i), &exact));
        struct tm tm {
        };
        localtime_r(&t, &tm);
        // Member names come from the archive: shown through the name filter, so a name
        // cannot move the cursor or change the terminal.
        snprintf(line, sizeof line,
                 "%10" PRIu64 " %-7s %10" PRIu64 " %4u%% %04d-%02d-%02d %02d:%02d %08" PRIx32 " ",
                 uint64_t(st.size), zipread_method_full_name(st.comp_method),
                 uint64_t(st.comp_size), ratio_of(st.size, st.comp_size), tm.tm_year + 1900,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, uint32_t(st.crc));
        if (!put_line(&pager, line + shown_name(zipread_name(za, zip_uint64_t(i)))))
            break;
        total_size += st.size;
        total_comp += st.comp_size;
    }
    if (!pager.stopped) {
        put_line(&pager, "----------         ---------- -----                           ----");
        snprintf(line, sizeof line,
                 "%10" PRIu64 "         %10" PRIu64 " %4u%%                           %" PRId64
                 " file%s",
                 total_size, total_comp, ratio_of(total_size, total_comp), count,
                 count == 1 ? "" : "s");
        put_line(&pager, line);
    }
    zip_discard(za);
    return status;
}
