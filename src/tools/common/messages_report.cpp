// Messages on standard error and the combination of exit codes.
#include "tools/common/messages_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

static const char *program_name = "kelva-tool";

void messages_set_program(const char *name) { program_name = name; }

const char *messages_program() { return program_name; }

void report_error(const char *format, ...)
{
    // One fprintf per message so lines from threads never interleave mid-line.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fprintf(stderr, "%s: %s\n", program_name, text);
}

void report_errno(const char *path, int err) { report_error("%s: %s", path, strerror(err)); }

int exit_worse(int a, int b)
{
    if (a == TOOL_EXIT_OK || (a == TOOL_EXIT_WARNING && b != TOOL_EXIT_OK))
        return b;
    return a;
}
