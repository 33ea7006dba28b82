// The archive operations' own notices (see operation_notices.h), all through show_notice.
#include "archive/operation_notices.h"

#include <algorithm>
#include <string>
#include <vector>

#include "screen/screen.h"

void notice_no_filename()
{
    static const NoticeLine lines[] = {{0, 1, "No filename given"}, {1, 3, "Press any key..."}};
    show_notice(5, 7, 20, 2, colours.alert_attr, lines, 2);
}

void notice_problem(const char *text)
{
    notice_problem_detail(text, "");
}

namespace
{

constexpr int TEXT_MAX = 68;  // the widest line: the box then reaches column 78
constexpr int LINES_MAX = 12; // text and detail lines together

// Splits text into lines of at most TEXT_MAX characters, at blanks where there are any
// (a path without blanks is cut where the line is full), so that nothing is lost.
void wrap(const std::string &text, std::vector<std::string> *lines)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t rest = text.size() - pos;
        if (rest <= (size_t)TEXT_MAX) {
            lines->push_back(text.substr(pos));
            return;
        }
        size_t cut = text.rfind(' ', pos + TEXT_MAX);
        if (cut == std::string::npos || cut <= pos)
            cut = pos + TEXT_MAX;
        lines->push_back(text.substr(pos, cut - pos));
        pos = cut;
        while (pos < text.size() && text[pos] == ' ')
            pos++;
    }
}

} // namespace

void notice_problem_detail(const char *text, const char *detail)
{
    std::vector<std::string> lines;
    wrap(text, &lines);
    wrap(detail, &lines);
    // More than fits: the middle lines (the long path part) give way, the reason at the
    // end of the detail stays.
    if ((int)lines.size() > LINES_MAX) {
        lines.erase(lines.begin() + LINES_MAX / 2, lines.end() - (LINES_MAX / 2 - 1));
        lines.insert(lines.begin() + LINES_MAX / 2, "...");
    }
    int width = 0;
    for (const std::string &line : lines)
        width = std::max(width, (int)line.size());
    width = std::max(width + 2, 20);

    std::vector<NoticeLine> shown;
    for (size_t i = 0; i < lines.size(); i++)
        shown.push_back({(int)i, 1, lines[i].c_str()});
    shown.push_back({(int)lines.size(), 3, "Press any key..."});
    show_notice(5, 7, width, (int)shown.size(), colours.alert_attr, shown.data(),
                (int)shown.size());
}
