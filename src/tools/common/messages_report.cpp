// Messages on standard error and the combination of exit codes.
#include "tools/common/messages_report.h"

#include "tools/common/names_shown.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

static const char *program_name = "kelva-tool";

void messages_set_program(const char *name)
{
    program_name = name;
}

const char *messages_program()
{
    return program_name;
}

namespace
{

std::string format_text(const char *format, va_list ap)
{
    char small[512];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, format, ap);
    std::string text;
    if (n < 0) {
        text = format;
    } else if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        text.resize(size_t(n) + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize(size_t(n));
    }
    va_end(again);
    return text;
}

// One write per message, so lines from threads never interleave mid-line. The whole
// text goes through the name filter once more: a name passed in raw is escaped
// too, and a text longer than the limit keeps its end, where the reason stands.
void put_message(const std::string &text)
{
    std::string line = std::string(program_name) + ": ";
    std::string shown = shown_name(text);
    if (shown.size() > MESSAGE_MAX) {
        line += shown_name_cut(text, MESSAGE_MAX);
    } else {
        line += shown;
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void report_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    put_message(text);
}

void report_name(const std::string &name, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string reason = format_text(format, ap);
    va_end(ap);
    put_message(shown_name_cut(name, MESSAGE_NAME_MAX) + ": " + reason);
}

void report_errno(const char *path, int err)
{
    report_name(path, "%s", strerror(err));
}

int exit_rank(int code)
{
    return code == TOOL_EXIT_OK ? 0 : code == TOOL_EXIT_WARNING ? 1 : 2;
}

int exit_worse(int a, int b)
{
    return exit_rank(b) > exit_rank(a) ? b : a;
}
