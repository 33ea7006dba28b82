// The question asked on a terminal when a member would replace an existing file:
// (y)es, (n)o, (a)ll, (r)ename, after both copies' sizes and times. The prompt goes to
// stderr, the answer comes from stdin.
#include "tools/extract/extract_pieces_private.h"

#include "tools/common/names_shown.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <iterator>

namespace
{

// One line from stdin without its line end; false at end of input.
bool read_line(std::string *line)
{
    char buf[1024];
    line->clear();
    for (;;) {
        if (fgets(buf, sizeof buf, stdin) == nullptr)
            return !line->empty();
        line->append(buf);
        if (!line->empty() && line->back() == '\n') {
            line->pop_back();
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            return true;
        }
    }
}

bool plain_name(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// A size in at most 11 columns: exact below 100,000 bytes, else in whole units.
std::string size_text(uint64_t size)
{
    static const char *const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    size_t unit = 0;
    while (size >= 100000 && unit + 1 < std::size(units)) {
        size = (size + 512) / 1024;
        unit++;
    }
    return std::to_string(size) + " " + units[unit];
}

// "YYYY-MM-DD HH:MM" in local time (16 columns); "no time" when it has none.
std::string time_text(int64_t mtime)
{
    time_t t = time_t(mtime);
    struct tm tm;
    char out[32];
    if (localtime_r(&t, &tm) == nullptr || strftime(out, sizeof out, "%Y-%m-%d %H:%M", &tm) == 0)
        return "no time";
    return out;
}

// Two seconds apart or less is the same time: a DOS time holds even seconds only.
const char *age_text(int64_t existing, int64_t member)
{
    if (existing > member + 2)
        return "newer";
    if (member > existing + 2)
        return "older";
    return "same time";
}

// The two lines of the question; the second ends where the answer is typed.
std::string prompt(const OverwriteQuestion &q)
{
    constexpr size_t WIDTH = 79; // a line that fills the 80th column would wrap early
    std::string copy = size_text(q.existing_size) + ", " + time_text(q.existing_mtime) + " (" +
                       age_text(q.existing_mtime, q.member_mtime) + ")";
    std::string exists = " exists: ";
    size_t room = WIDTH - exists.size() - copy.size();
    std::string first = shown_name_cut(q.path, room) + exists + copy;
    std::string second = "Zip: " + size_text(q.member_size) + ", " + time_text(q.member_mtime) +
                         ". Overwrite? (y)es, (n)o, (a)ll, (r)ename: ";
    return first + "\n" + second;
}

} // namespace

OverwriteAnswer extract_ask_terminal(const OverwriteQuestion &question, std::string *new_name)
{
    for (;;) {
        fputs(prompt(question).c_str(), stderr);
        fflush(stderr);
        std::string line;
        if (!read_line(&line)) {
            fputc('\n', stderr);
            return OverwriteAnswer::no;
        }
        size_t at = line.find_first_not_of(" \t");
        char answer = at == std::string::npos ? 0 : char(tolower((unsigned char)line[at]));
        if (answer == 'y' || answer == 'n' || answer == 'a')
            return OverwriteAnswer(answer);
        if (answer != 'r')
            continue;
        for (;;) {
            fputs("New name: ", stderr);
            fflush(stderr);
            if (!read_line(new_name)) {
                fputc('\n', stderr);
                return OverwriteAnswer::no;
            }
            if (new_name->empty())
                break; // back to the question
            if (plain_name(*new_name))
                return OverwriteAnswer::rename;
            fputs("A new name is one name without '/' or '\\'.\n", stderr);
        }
    }
}
