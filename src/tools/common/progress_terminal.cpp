// Terminal progress lines, percentages and the listing pager.
#include "tools/common/progress_terminal.h"

#include "tools/common/names_shown.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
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

void pager_init(Pager *pager)
{
    pager->active = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
    pager->rows = 25;
    pager->printed = 0;
    pager->stopped = false;
    struct winsize ws;
    if (pager->active && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= 3)
        pager->rows = ws.ws_row;
}

// One key from the terminal, without echo or line buffering.
static int read_key()
{
    struct termios saved, raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return -1;
    raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char c = 0;
    ssize_t n = read(STDIN_FILENO, &c, 1);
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

bool pager_next_line(Pager *pager)
{
    if (pager->stopped)
        return false;
    if (!pager->active)
        return true;
    if (pager->printed >= pager->rows - 1) {
        fputs("-- More -- (any key, q to stop)", stdout);
        fflush(stdout);
        int key = read_key();
        fputs("\r\033[K", stdout);
        pager->printed = 0;
        if (key == 'q' || key == 'Q' || key == 27 || key < 0) {
            pager->stopped = true;
            return false;
        }
    }
    pager->printed++;
    return true;
}
