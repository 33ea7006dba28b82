// The -vb listing, read back by Kelva's unzip options:
//
//   Archive: MYFILES.ZIP
//
//     Length Method     Size Ratio   Date    Time  Name
//    ------  ------ -------- ----- -------- -----  ----
//        1234 Defl         567  54%  03-14-26 09:26  NOTES.TXT
//    ------  ------ -------- ----- -------- -----  ----
//        1234              567  54%                 1 file
//
// The member name (its DOS form) starts at column 47 and runs to the end of the line;
// every field before it has a fixed width and is cut to it, numbers too wide for theirs
// are shown in K, M, G or T, and a date shows two digits a part whatever its year, so the
// name never moves. Exactly two lines start with LISTING_SEPARATOR, and a member line
// starts with a number, so it never looks like one.
#include "tools/common/names_shown.h"
#include "tools/pkunzip/pkunzip.h"

#include "base/dos_cp437.h"
#include "contract/archivers.h"
#include "platform/dos_names.h"
#include "tools/extract/extract.h"
#include "tools/common/progress_terminal.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{

const std::string SEPARATOR =
    std::string(LISTING_SEPARATOR) + " ------ -------- ----- -------- -----  ----";
// The fields' widths and the blanks between them put the name at its column, and a member
// line without a directory (a DOS name has at most 12 characters) is one line for Kelva.
constexpr int FIELDS_WIDTH = 8 + 1 + 6 + 1 + 8 + 1 + 5 + 1 + 8 + 1 + 5 + 2;
static_assert(FIELDS_WIDTH == LISTING_NAME_COLUMN);
constexpr int DOS_NAME_MAX = DOS_NAME_SIZE - 1;
static_assert(LISTING_NAME_COLUMN + DOS_NAME_MAX <= LISTING_LINE_MAX &&
              DOS_NAME_MAX <= LIST_NAME_WIDTH);

// Saved share of the size, " 54%", within four characters.
std::string ratio(uint64_t size, uint64_t comp_size)
{
    long percent = 0;
    if (size > 0) {
        double saved = 100.0 * (double(size) - double(comp_size)) / double(size);
        percent = long(saved);
        if (percent < -99)
            percent = -99;
        if (percent > 100)
            percent = 100;
    }
    char buf[32];
    snprintf(buf, sizeof buf, "%3ld%%", percent);
    return buf;
}

std::string method_column(const ZipMember &m)
{
    return zipread_method_marked(zipread_method_name(m.method), m.encryption != ZipEncryption::none,
                                 6);
}

// The fields before the name: FIELDS_WIDTH characters, ending in two blanks. Each field is cut
// to its width, so whatever a field holds the name starts at the same column.
std::string fields(const std::string &length, const std::string &method, const std::string &size,
                   const std::string &ratio_text, const std::string &date,
                   const std::string &time_text)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%8.8s %-6.6s %8.8s %5.5s %8.8s %5.5s  ", length.c_str(),
             method.c_str(), size.c_str(), ratio_text.c_str(), date.c_str(), time_text.c_str());
    return buf;
}

// Two digits of a calendar field, for any value (a year too: its last two digits).
void put_two(char *at, int value)
{
    int digits = (value % 100 + 100) % 100;
    at[0] = char('0' + digits / 10);
    at[1] = char('0' + digits % 10);
}

// "MM-DD-YY" and "HH:MM" of a time, in local time; blank when it has none.
void date_and_clock(int64_t mtime, char (&date)[9], char (&clock)[6])
{
    memcpy(date, "        ", 9);
    memcpy(clock, "     ", 6);
    time_t t = time_t(mtime);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr)
        return;
    put_two(date, tm.tm_mon + 1);
    date[2] = '-';
    put_two(date + 3, tm.tm_mday);
    date[5] = '-';
    put_two(date + 6, tm.tm_year);
    put_two(clock, tm.tm_hour);
    clock[2] = ':';
    put_two(clock + 3, tm.tm_min);
}

bool print_line(Pager *pager, const std::string &line)
{
    if (!pager_next_line(pager, line))
        return false;
    fputs(line.c_str(), stdout);
    fputs("\r\n", stdout);
    return true;
}

} // namespace

std::string listing_number(uint64_t value, int width)
{
    static const char suffixes[] = "KMGTPE";
    char buf[32];
    snprintf(buf, sizeof buf, "%llu", (unsigned long long)value);
    for (int i = 0; int(std::string(buf).size()) > width && i < 6; i++) {
        value /= 1024;
        snprintf(buf, sizeof buf, "%llu%c", (unsigned long long)value, suffixes[i]);
    }
    return buf;
}

bool listing_print(const ZipArchive *archive, const char *archive_name)
{
    ZipDosForms forms = zipread_dos_forms(archive);
    Pager pager;
    pager_init(&pager);
    print_line(&pager, std::string("Archive: ") + shown_name(archive_name));
    print_line(&pager, "");
    print_line(&pager, fields("Length", "Method", "Size", "Ratio", "Date", "Time") + "Name");
    print_line(&pager, SEPARATOR);
    uint64_t total_size = 0, total_comp = 0;
    for (size_t i = 0; i < archive->members.size(); i++) {
        const ZipMember &m = archive->members[i];
        total_size += m.size;
        total_comp += m.comp_size;
        char date[9], clock[6];
        date_and_clock(m.mtime, date, clock);
        std::string line =
            fields(listing_number(m.size, 8), method_column(m), listing_number(m.comp_size, 8),
                   ratio(m.size, m.comp_size), date, clock) +
            shown_name(dos_cp437_to_utf8(zipread_dos_form(forms, archive, i)));
        if (!print_line(&pager, line))
            break;
    }
    print_line(&pager, SEPARATOR);
    size_t count = archive->members.size();
    print_line(&pager, fields(listing_number(total_size, 8), "", listing_number(total_comp, 8),
                              ratio(total_size, total_comp), "", "") +
                           std::to_string(count) + (count == 1 ? " file" : " files"));
    return fflush(stdout) == 0 && !ferror(stdout);
}
