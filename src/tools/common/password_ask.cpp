// The password question on the terminal and the password from a descriptor (see
// password_ask.h). The terminal's settings during the question are kept where the
// signal handler can put them back, so Ctrl-C never leaves a terminal without echo.
#include "tools/common/password_ask.h"

#include "base/unique_fd.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr size_t PASSWORD_MAX = 1024;

// The open question: the terminal and its settings before echo was turned off.
int question_fd = -1;
struct termios saved_settings;
volatile sig_atomic_t echo_off = 0;

void write_text(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Reads one line from fd; false at end of input before a newline or on an error.
bool read_line(int fd, std::string *line, bool end_is_line)
{
    line->clear();
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return end_is_line;
        if (c == '\n')
            break;
        if (line->size() < PASSWORD_MAX)
            *line += c;
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

} // namespace

bool password_ask_terminal(const std::string &prompt, std::string *password)
{
    UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.valid())
        return false;
    int fd = tty.get();
    struct termios settings;
    bool is_terminal = tcgetattr(fd, &settings) == 0;
    if (is_terminal) {
        saved_settings = settings;
        question_fd = fd;
        echo_off = 1;
        settings.c_lflag &= ~tcflag_t(ECHO);
        settings.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &settings);
    }
    write_text(fd, prompt);
    bool ok = read_line(fd, password, false);
    if (is_terminal) {
        tcsetattr(fd, TCSAFLUSH, &saved_settings);
        echo_off = 0;
        question_fd = -1;
    }
    if (!ok)
        write_text(fd, "\n");
    return ok && is_terminal;
}

bool password_read_fd(int fd, std::string *password)
{
    UniqueFd owned(fd); // closed on return, errno kept
    return read_line(fd, password, true);
}

void password_restore_terminal()
{
    if (echo_off && question_fd >= 0)
        tcsetattr(question_fd, TCSANOW, &saved_settings);
}

int password_fd_switch(const char *arg, int *fd)
{
    static const char name[] = "--password-fd=";
    if (strncmp(arg, name, sizeof name - 1) != 0)
        return 0;
    const char *number = arg + sizeof name - 1;
    char *end = nullptr;
    errno = 0;
    long value = strtol(number, &end, 10);
    if (*number < '0' || *number > '9' || *end != '\0' || errno != 0 || value > INT_MAX)
        return -1;
    *fd = int(value);
    return 1;
}
