// Reading a password: from the terminal without echo, or from a file descriptor a
// script passes (so it never shows in the process list or the environment).
#pragma once

#include <string>

// Asks on the controlling terminal (/dev/tty), whatever standard input and output
// are: prompt, then a line typed without echo. false when there is no terminal or the
// input ended before a line (Ctrl-D). Ctrl-C ends the program as usual; the echo comes
// back first (password_restore_terminal).
bool password_ask_terminal(const std::string &prompt, std::string *password);

// Reads the first line (without its CR LF) of file descriptor fd, at most 1024 bytes,
// and closes fd. false with errno on a read error.
bool password_read_fd(int fd, std::string *password);

// Puts the terminal's echo back if a question is open. Safe in a signal handler.
void password_restore_terminal();

// The switch "--password-fd=N" that names the descriptor: 1 when arg is it (*fd set),
// -1 when it is but N is no descriptor number, 0 for any other argument.
int password_fd_switch(const char *arg, int *fd);
