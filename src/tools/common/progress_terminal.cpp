// Terminal progress lines, percentages and the listing pager.
#include "tools/common/progress_terminal.h"

#include "base/dos_cp437.h"

#include "tools/common/names_shown.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

static int terminal_state = -1;                 // -1 unknown, 0 no, 1 yes
static int shown_percent = -1;                  // the percentage on screen, -1 none
static constexpr size_t PERCENT_LABEL_MAX = 60; // a longer label is cut in the middle

bool progress_is_terminal()
{
    if (terminal_state < 0)
        terminal_state = isatty(STDOUT_FILENO) ? 1 : 0;
    return terminal_state == 1;
}

void progress_end_percent()
{
    if (shown_percent >= 0) {
        fputc('\n', stdout);
        fflush(stdout);
        shown_percent = -1;
    }
}

void progress_line(const char *format, ...)
{
    if (!progress_is_terminal())
        return;
    if (shown_percent >= 0) {
        fputc('\r', stdout);
        shown_percent = -1;
    }
    // The names in the line are shown through the name filter.
    char small[512];
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, format, ap);
    std::string text;
    if (n >= 0 && size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else if (n >= 0) {
        text.resize(size_t(n) + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize(size_t(n));
    }
    va_end(again);
    va_end(ap);
    fputs(shown_name(text).c_str(), stdout);
    fputs("\033[K\n", stdout); // clear what a percentage line left to the right
    fflush(stdout);
}

void progress_percent(const char *label, uint64_t done, uint64_t total)
{
    if (!progress_is_terminal() || total == 0)
        return;
    int percent = int(done * 100 / total);
    if (percent > 100)
        percent = 100;
    if (percent == shown_percent)
        return;
    shown_percent = percent;
    printf("\r  %s %3d%%", shown_name_cut(label, PERCENT_LABEL_MAX).c_str(), percent);
    fflush(stdout);
}

// The terminal's size, where it tells it.
static void pager_size(Pager *pager)
{
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
        return;
    if (ws.ws_row >= 3)
        pager->rows = ws.ws_row;
    if (ws.ws_col > 0)
        pager->columns = ws.ws_col;
}

void pager_init(Pager *pager)
{
    pager->active = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
    pager->rows = 25;
    pager->columns = 80;
    pager->printed = 0;
    pager->stopped = false;
    if (pager->active)
        pager_size(pager);
}

// The columns a character takes on a terminal, by the C library's UTF-8 table whatever
// the program's own locale: 2 for a wide one, 0 for a combining one, 1 where it does not
// say (or the table is missing).
static int columns_of(wchar_t c)
{
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (utf8 == locale_t(0))
        return 1;
    locale_t before = uselocale(utf8);
    int width = wcwidth(c);
    uselocale(before);
    return width < 0 ? 1 : width;
}

int pager_rows_of(std::string_view line, int columns)
{
    if (columns < 1)
        columns = 1;
    int rows = 1, column = 0;
    for (size_t at = 0; at < line.size();) {
        int width = 1;
        if (line[at] >= 0x20 && line[at] < 0x7f) { // plain ASCII, most of every listing
            at++;
        } else {
            // A byte that starts no character is taken for one of its own, one column.
            size_t length;
            int32_t c = utf8_next(line.data() + at, line.size() - at, &length);
            at += length;
            if (c >= 0)
                width = columns_of(wchar_t(c));
        }
        if (column + width > columns) {
            rows++;
            column = 0;
        }
        column += width;
    }
    return rows;
}

// Set when the program is continued while the pager waits (Ctrl-Z, then fg): the shell
// gave the terminal back with its echo and line editing, and its own lines stand where
// the prompt was.
static volatile sig_atomic_t pager_continued = 0;

static void on_pager_continue(int)
{
    pager_continued = 1;
}

// One key from the terminal, without echo or line buffering, after prompt. A continue
// during the wait turns the echo off again and writes the prompt again.
static int read_key(const char *prompt)
{
    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return -1;
    raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    struct sigaction on_continue = {}, old_continue;
    on_continue.sa_handler = on_pager_continue; // no SA_RESTART: the read ends
    sigemptyset(&on_continue.sa_mask);
    pager_continued = 0;
    sigaction(SIGCONT, &on_continue, &old_continue);
    fputs(prompt, stdout);
    fflush(stdout);
    unsigned char c = 0;
    ssize_t n;
    for (;;) {
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        n = read(STDIN_FILENO, &c, 1);
        if (n >= 0 || errno != EINTR)
            break;
        if (pager_continued) {
            pager_continued = 0;
            fputs("\r\033[K", stdout);
            fputs(prompt, stdout);
            fflush(stdout);
        }
    }
    sigaction(SIGCONT, &old_continue, nullptr);
    // Swallow the rest of an escape sequence (arrow keys and the like).
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char rest[16];
    bool more = read(STDIN_FILENO, rest, sizeof rest) > 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (n != 1)
        return -1;
    if (c == 27 && more)
        return ' '; // an escape sequence: a key like any other
    return c;
}

bool pager_next_line(Pager *pager, std::string_view line)
{
    if (pager->stopped)
        return false;
    if (!pager->active)
        return true;
    int rows = pager_rows_of(line, pager->columns);
    // The last row is the prompt's.
    if (pager->printed > 0 && pager->printed + rows > pager->rows - 1) {
        int key = read_key("-- More -- (any key, q to stop)");
        fputs("\r\033[K", stdout);
        pager->printed = 0;
        if (key == 'q' || key == 'Q' || key == 27 || key < 0) {
            pager->stopped = true;
            return false;
        }
        pager_size(pager); // the terminal may have been resized meanwhile
        rows = pager_rows_of(line, pager->columns);
    }
    pager->printed += rows;
    return true;
}
