// The question asked on a terminal when a member would replace an existing file:
// (y)es, (n)o, (a)ll, (r)ename. The prompt goes to stderr, the answer comes from stdin.
#include "tools/extract/extract_pieces.h"

#include <cctype>
#include <cstring>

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

} // namespace

char extract_ask_terminal(const std::string &shown_name, std::string *new_name)
{
    for (;;) {
        fprintf(stderr,
                "%s exists. Overwrite it? (y)es, (n)o, (a)ll, (r)ename: ", shown_name.c_str());
        fflush(stderr);
        std::string line;
        if (!read_line(&line)) {
            fputc('\n', stderr);
            return 'n';
        }
        size_t at = line.find_first_not_of(" \t");
        char answer = at == std::string::npos ? 0 : char(tolower((unsigned char)line[at]));
        if (answer == 'y' || answer == 'n' || answer == 'a')
            return answer;
        if (answer != 'r')
            continue;
        for (;;) {
            fputs("New name: ", stderr);
            fflush(stderr);
            if (!read_line(new_name)) {
                fputc('\n', stderr);
                return 'n';
            }
            if (new_name->empty())
                break; // back to the question
            if (plain_name(*new_name))
                return 'r';
            fputs("A new name is one name without '/' or '\\'.\n", stderr);
        }
    }
}
