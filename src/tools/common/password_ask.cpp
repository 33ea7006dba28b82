// The password question on the terminal and the password from a descriptor (see
// password_ask.h). While a question is open the terminal's settings from before it are
// kept where the signal handlers can put them back: Ctrl-C never leaves a terminal
// without echo, and Ctrl-Z stops the program with the echo on, while the continue
// turns it off again and shows the prompt anew.
#include "tools/common/password_ask.h"
#include "base/io_full.h"

#include "tools/common/pause_point.h"
#include "tools/common/signals_cleanup.h"

#include "base/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{

// The open question: the terminal, its settings before echo was turned off and during
// the question, and the prompt to show again after a stop.
int question_fd = -1;
struct termios saved_settings;
struct termios question_settings;
volatile sig_atomic_t echo_off = 0;
char prompt_text[512];
volatile sig_atomic_t prompt_length = 0;
struct sigaction old_stop, old_continue;
bool stop_handled = false;

// The prompt's text on the terminal (also from the stop and continue handlers:
// write_full only calls write). A terminal that takes nothing is left as it is.
void write_text(int fd, const char *text, size_t length)
{
    (void)write_full(fd, text, length);
}

void write_text(int fd, const std::string &text)
{
    write_text(fd, text.data(), text.size());
}

void on_continue(int);

// Ctrl-Z during the question: the terminal as it was, then the stop itself; on the
// continue this handler is put back (on_continue has turned the echo off again).
void on_stop(int)
{
    int saved_errno = errno;
    if (echo_off && question_fd >= 0) { // what was typed of the password goes
        tcflush(question_fd, TCIFLUSH);
        tcsetattr(question_fd, TCSANOW, &saved_settings);
    }
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    raise(SIGTSTP);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr); // stopped here until continued
    stop.sa_handler = on_stop;
    sigaction(SIGTSTP, &stop, nullptr);
    errno = saved_errno;
}

// Continued (after Ctrl-Z, or any stop): the shell may have turned the echo back on.
// Off again, what was typed of the line before the stop dropped, the prompt again.
void on_continue(int)
{
    int saved_errno = errno;
    if (echo_off && question_fd >= 0) {
        tcflush(question_fd, TCIFLUSH);
        tcsetattr(question_fd, TCSANOW, &question_settings);
        write_text(question_fd, "\r", 1);
        write_text(question_fd, prompt_text, size_t(prompt_length));
    }
    errno = saved_errno;
}

enum class Line { ok, ended, too_long, has_nul, error };

// Waits until fd has something to read: a descriptor whoever made it left non-blocking
// gives EAGAIN until its writer has written. false on an error.
bool wait_readable(int fd)
{
    pause_point("password-wait");
    struct pollfd ready = {fd, POLLIN, 0};
    for (;;) {
        int n = poll(&ready, 1, -1);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Reads one line from fd in blocks: *line without its LF or CR LF. With end_is_line
// the end of the input also ends the line (else: ended). A line longer than
// PASSWORD_MAX is too_long: with drain the rest of it is read and dropped (a terminal,
// where it would be taken as the next answer), else reading stops at once.
Line read_line(int fd, std::string *line, bool end_is_line, bool drain)
{
    line->clear();
    bool too_long = false;
    char block[4096];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_readable(fd))
            continue;
        if (n < 0)
            return Line::error;
        if (n == 0) {
            if (!end_is_line)
                return Line::ended;
            break;
        }
        const char *end = static_cast<const char *>(memchr(block, '\n', size_t(n)));
        size_t take = end ? size_t(end - block) : size_t(n);
        if (!too_long)
            line->append(block, take);
        if (line->size() > PASSWORD_MAX + 1) { // longer even without a closing CR
            too_long = true;
            line->clear();
            if (!drain)
                return Line::too_long;
        }
        if (end)
            break;
    }
    if (too_long)
        return Line::too_long;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    if (line->size() > PASSWORD_MAX) {
        line->clear();
        return Line::too_long;
    }
    if (line->find('\0') != std::string::npos) {
        line->clear();
        return Line::has_nul;
    }
    return Line::ok;
}

std::string too_long_text()
{
    return "the password is longer than " + std::to_string(PASSWORD_MAX) + " bytes";
}

const char HAS_NUL_TEXT[] = "the password holds a NUL byte";

// The question on terminal fd: echo off, the stop and continue handlers in place, and
// the signals that end the program put the echo back first.
bool question_begin(int fd)
{
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0)
        return false;
    saved_settings = settings;
    settings.c_lflag &= ~tcflag_t(ECHO);
    settings.c_lflag |= ECHONL | ICANON; // a line edited as usual, its Enter shown
    question_settings = settings;
    prompt_length = 0;
    question_fd = fd;
    echo_off = 1;
    cleanup_register(password_restore_terminal);
    install_cleanup_signals();

    struct sigaction handler = {};
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    handler.sa_handler = on_continue;
    sigaction(SIGCONT, &handler, &old_continue);
    // A program told to ignore Ctrl-Z (started without job control) keeps ignoring it.
    sigaction(SIGTSTP, nullptr, &old_stop);
    stop_handled = old_stop.sa_handler != SIG_IGN;
    if (stop_handled) {
        handler.sa_handler = on_stop;
        sigaction(SIGTSTP, &handler, nullptr);
    }
    tcsetattr(fd, TCSAFLUSH, &question_settings);
    return true;
}

void question_end()
{
    if (stop_handled)
        sigaction(SIGTSTP, &old_stop, nullptr);
    tcsetattr(question_fd, TCSAFLUSH, &saved_settings);
    echo_off = 0;
    sigaction(SIGCONT, &old_continue, nullptr);
    question_fd = -1;
    prompt_length = 0;
}

// One answer: prompt, a line; a refused line is said and asked again. false when the
// input ended.
bool question_ask(const std::string &prompt, std::string *answer)
{
    int fd = question_fd;
    for (;;) {
        prompt_length = 0;
        size_t length = std::min(prompt.size(), sizeof prompt_text);
        memcpy(prompt_text, prompt.data(), length);
        prompt_length = sig_atomic_t(length);
        write_text(fd, prompt);
        Line got = read_line(fd, answer, false, true);
        if (got == Line::ok)
            return true;
        if (got == Line::too_long)
            write_text(fd, "Refused: " + too_long_text() + ".\n");
        else if (got == Line::has_nul)
            write_text(fd, std::string("Refused: ") + HAS_NUL_TEXT + ".\n");
        else {
            write_text(fd, "\n");
            return false;
        }
    }
}

// The controlling terminal, whatever standard input and output are; without /dev/tty
// (an empty chroot holding only a self-extractor) the terminal on standard input, when
// there is one.
UniqueFd open_terminal()
{
    UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.valid() && isatty(STDIN_FILENO))
        tty.reset(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    return tty;
}

} // namespace

bool password_ask_terminal(const std::string &prompt, std::string *password)
{
    UniqueFd tty = open_terminal();
    if (!tty.valid() || !question_begin(tty.get()))
        return false;
    bool ok = question_ask(prompt, password);
    question_end();
    return ok;
}

PasswordNew password_ask_new(const std::string &prompt, const std::string &again_prompt,
                             std::string *password)
{
    password->clear();
    UniqueFd tty = open_terminal();
    if (!tty.valid() || !question_begin(tty.get()))
        return PasswordNew::no_terminal;
    std::string again;
    PasswordNew result = PasswordNew::ended;
    if (question_ask(prompt, password) && question_ask(again_prompt, &again))
        result = *password == again ? PasswordNew::given : PasswordNew::mismatch;
    question_end();
    if (result != PasswordNew::given)
        password->clear();
    return result;
}

bool password_read_fd(int fd, std::string *password, std::string *error)
{
    // Closed on return, but never standard input, output or error: the next file opened
    // (the temporary archive) would take the number, and what is written to it.
    UniqueFd owned(fd > STDERR_FILENO ? fd : -1);
    if (isatty(fd)) {
        // Typed on a terminal: asked there without echo. The end of input (Ctrl-D) gives
        // an empty line, as from a pipe.
        if (question_begin(fd)) {
            if (!question_ask("Password: ", password))
                password->clear();
            question_end();
            return true;
        }
    }
    switch (read_line(fd, password, true, false)) {
    case Line::ok:
        return true;
    case Line::too_long:
        *error = too_long_text();
        return false;
    case Line::has_nul:
        *error = HAS_NUL_TEXT;
        return false;
    case Line::ended:
    case Line::error:
        break;
    }
    *error =
        "cannot read the password from descriptor " + std::to_string(fd) + ": " + strerror(errno);
    return false;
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
