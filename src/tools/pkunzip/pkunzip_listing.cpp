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
// every field before it has a fixed width, and numbers too wide for theirs are shown
// in K, M, G or T, so the name never moves. Exactly two lines start with " ------ ",
// and a member line starts with a number, so it never looks like one.
#include "tools/pkunzip/pkunzip.h"

#include "tools/common/extract.h"
#include "tools/common/progress_terminal.h"

#include <cstdio>
#include <ctime>

namespace
{

const char SEPARATOR[] = " ------  ------ -------- ----- -------- -----  ----";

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
    std::string name = zipread_method_name(m.method);
    if (m.encryption != 0) {
        if (name.size() >= 6)
            name.resize(5);
        name += '*';
    }
    return name.substr(0, 6);
}

// The fields before the name: 47 characters, ending in two blanks.
std::string fields(const std::string &length, const std::string &method, const std::string &size,
                   const std::string &ratio_text, const std::string &date,
                   const std::string &time_text)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%8s %-6s %8s %5s %8s %5s  ", length.c_str(), method.c_str(),
             size.c_str(), ratio_text.c_str(), date.c_str(), time_text.c_str());
    return buf;
}

bool print_line(Pager *pager, const std::string &line)
{
    if (!pager_next_line(pager))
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
    std::vector<std::string> forms = zipread_dos_forms(archive);
    Pager pager;
    pager_init(&pager);
    print_line(&pager, std::string("Archive: ") + extract_printable(archive_name));
    print_line(&pager, "");
    print_line(&pager, fields("Length", "Method", "Size", "Ratio", "Date", "Time") + "Name");
    print_line(&pager, SEPARATOR);
    uint64_t total_size = 0, total_comp = 0;
    for (size_t i = 0; i < archive->members.size(); i++) {
        const ZipMember &m = archive->members[i];
        total_size += m.size;
        total_comp += m.comp_size;
        time_t t = time_t(m.mtime);
        struct tm tm;
        char date[16] = "", clock[16] = "";
        if (localtime_r(&t, &tm) != nullptr) {
            snprintf(date, sizeof date, "%02d-%02d-%02d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100,
                     tm.tm_year % 100);
            snprintf(clock, sizeof clock, "%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100);
        }
        std::string line =
            fields(listing_number(m.size, 8), method_column(m), listing_number(m.comp_size, 8),
                   ratio(m.size, m.comp_size), date, clock) +
            extract_printable(forms[i]);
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
