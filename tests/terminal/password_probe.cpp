// A small program around the archivers' password question, for the terminal tests:
//   password_probe ask    one question, as pkunzip asks for a member's password
//   password_probe new    a new password, asked twice, as an encrypting archiver asks
// It prints what it got as hexadecimal bytes ("answer: 6162"), so the screen never shows
// a typed password in clear, or the outcome ("no terminal", "ended", "mismatch").
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/password_ask.h"

namespace
{

void print_answer(const std::string &password)
{
    std::printf("answer:");
    for (unsigned char c : password)
        std::printf(" %02x", c);
    std::printf(" (%zu bytes)\n", password.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: password_probe ask|new\n");
        return 2;
    }
    std::string password;
    if (std::strcmp(argv[1], "ask") == 0) {
        if (!password_ask_terminal("Password: ", &password)) {
            std::printf("ended\n");
            return 1;
        }
        print_answer(password);
        return 0;
    }
    switch (password_ask_new("New password: ", "Again: ", &password)) {
    case PasswordNew::given:
        print_answer(password);
        return 0;
    case PasswordNew::no_terminal:
        std::printf("no terminal\n");
        return 1;
    case PasswordNew::ended:
        std::printf("ended\n");
        return 1;
    case PasswordNew::mismatch:
        std::printf("mismatch\n");
        return 1;
    }
    return 1;
}
