// The -v listing, read through the reader as pkunzip reads it. See zip_view.h.
#include "tools/pkzip/zip_view.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/progress_terminal.h"
#include "tools/reader/zipread.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

// The Method column's width: the longest full name ("Deflate").
constexpr size_t METHOD_WIDTH = 7;

// Percentage saved, as shown in the Ratio column.
unsigned ratio_of(uint64_t size, uint64_t comp)
{
    if (size == 0 || comp >= size)
        return 0;
    return unsigned((size - comp) * 100 / size);
}

bool put_line(Pager *pager, const std::string &line)
{
    if (!pager_next_line(pager, line))
        return false;
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    return true;
}

// One member's line: sizes, ratio, method ('*' for an encrypted member), local date and
// time, CRC-32 and the name shown through the name filter, so a name cannot move the
// cursor or change the terminal.
std::string member_line(const ZipMember &m)
{
    time_t t = time_t(m.mtime);
    struct tm tm {
    };
    localtime_r(&t, &tm);
    std::string method = zipread_method_marked(zipread_method_full_name(m.method),
                                               m.encryption != ZipEncryption::none, METHOD_WIDTH);
    char fields[128];
    snprintf(fields, sizeof fields,
             "%10" PRIu64 " %-7s %10" PRIu64 " %4u%% %04d-%02d-%02d %02d:%02d %08" PRIx32 " ",
             m.size, method.c_str(), m.comp_size, ratio_of(m.size, m.comp_size), tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, m.crc);
    return fields + shown_name(m.name);
}

} // namespace

int pkzip_view_archive(const char *path)
{
    ZipArchive archive;
    int status = zipread_open_told(path, &archive);
    if (status == TOOL_EXIT_BAD_ARCHIVE)
        return status;
    Pager pager;
    pager_init(&pager);
    put_line(&pager, "Archive: " + shown_name(path));
    put_line(&pager, "    Length Method        Size Ratio Date       Time  CRC-32   Name");
    put_line(&pager, "---------- ------- ---------- ----- ---------- ----- -------- ----");
    uint64_t total_size = 0, total_comp = 0;
    for (const ZipMember &m : archive.members) {
        if (!put_line(&pager, member_line(m)))
            break;
        total_size += m.size;
        total_comp += m.comp_size;
    }
    if (!pager.stopped) {
        size_t count = archive.members.size();
        char line[256];
        put_line(&pager, "----------         ---------- -----                           ----");
        snprintf(line, sizeof line,
                 "%10" PRIu64 "         %10" PRIu64 " %4u%%                           %zu file%s",
                 total_size, total_comp, ratio_of(total_size, total_comp), count,
                 count == 1 ? "" : "s");
        put_line(&pager, line);
    }
    zipread_close(&archive);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        report_error("cannot write the listing: %s", strerror(errno));
        return TOOL_EXIT_WRITE;
    }
    return status;
}
