// Reading a password: from the terminal without echo, or from a file descriptor a
// script passes (so it never shows in the process list or the environment).
#pragma once

#include <cstddef>
#include <string>

// The longest password taken, in bytes; a longer one is refused, never cut.
constexpr size_t PASSWORD_MAX = 1024;

// Asks on the controlling terminal (/dev/tty), whatever standard input and output
// are (without /dev/tty, on standard input when it is a terminal): prompt, then a line typed
// without echo. false when there is no terminal or the input ended before a line (Ctrl-D). A line
// longer than PASSWORD_MAX or holding a NUL byte is refused with a sentence on the terminal and the
// question is asked again. Ctrl-C ends the program as usual; the echo comes back first
// (password_restore_terminal). Ctrl-Z stops the program with the echo back on; when
// it is continued the echo goes off again, what was typed before the stop is dropped
// and the prompt is shown again, so a password typed after `fg` never shows.
bool password_ask_terminal(const std::string &prompt, std::string *password);

// The answers of password_ask_new.
enum class PasswordNew {
    given,       // both lines were the same: *password holds it
    no_terminal, // no controlling terminal to ask on
    ended,       // the input ended (Ctrl-D) before both lines were typed
    mismatch,    // the two lines differ: *password is cleared
};

// For a new password (encrypting): asks as password_ask_terminal does with prompt,
// then again with again_prompt, both without echo. given only when both answers are the
// same; on a mismatch it writes nothing to the terminal and the caller says so.
PasswordNew password_ask_new(const std::string &prompt, const std::string &again_prompt,
                             std::string *password);

// Reads the first line (without its CR LF; the whole input when it has no line feed) of
// file descriptor fd, in blocks, and closes fd unless it is 0, 1 or 2. It stops reading
// as soon as the line is longer than PASSWORD_MAX, and waits for input on a descriptor
// left non-blocking. A terminal is asked as password_ask_terminal asks ("Password: ",
// no echo, a refused line asked again; Ctrl-D gives an empty line). false with *error, a
// sentence for the user ("the password is longer than 1024 bytes", "the password holds
// a NUL byte", "cannot read the password from descriptor 3: Bad file descriptor"), when
// the line is refused or cannot be read.
bool password_read_fd(int fd, std::string *password, std::string *error);

// Puts the terminal's echo back if a question is open. Safe in a signal handler.
void password_restore_terminal();

// The switch "--password-fd=N" that names the descriptor: 1 when arg is it (*fd set),
// -1 when it is but N is no descriptor number, 0 for any other argument.
int password_fd_switch(const char *arg, int *fd);
