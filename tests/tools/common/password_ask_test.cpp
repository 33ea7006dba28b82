// The password from a descriptor (--password-fd=N): the first line taken, a line over the
// limit or holding a NUL refused with the reason, and reading stopped at the limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "tools/common/password_ask.h"

namespace
{

// A pipe holding text, its write end closed: the read end.
int pipe_with(const std::string &text)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fds[1], text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fds[1]);
    return fds[0];
}

TEST(PasswordFromDescriptor, FirstLineTakenOrRefusedWithItsReason)
{
    const std::string at_limit(PASSWORD_MAX, 'p');
    const std::string too_long =
        "the password is longer than " + std::to_string(PASSWORD_MAX) + " bytes";
    const std::string has_nul = "the password holds a NUL byte";
    struct Case {
        std::string input;
        bool ok;
        std::string result; // the password, or the error
    } cases[] = {
        {"s3cret pass\nsecond line\n", true, "s3cret pass"},
        {"crlf\r\n", true, "crlf"},
        {"no line feed", true, "no line feed"},
        {"\n", true, ""},
        {"", true, ""},
        {at_limit + "\n", true, at_limit},
        {at_limit + "\r\n", true, at_limit},
        {at_limit, true, at_limit},
        {at_limit + "q\n", false, too_long},
        {at_limit + "q", false, too_long},
        {std::string(100000, 'x'), false, too_long},
        {std::string("secret\0junk\n", 12), false, has_nul},
        {std::string("\0\n", 2), false, has_nul},
        {std::string("fine\nlater\0line\n", 16), true, "fine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40) + " (" + std::to_string(c.input.size()) + " bytes)");
        int fd = pipe_with(c.input);
        ASSERT_GE(fd, 0);
        std::string password = "stale", error;
        bool ok = password_read_fd(fd, &password, &error);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(ok ? password : error, c.result);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    }
}

TEST(PasswordFromDescriptor, AnOverlongInputIsNotReadToItsEnd)
{
    // Megabytes without a line feed: refused after little more than the limit, the rest
    // left unread (a shared descriptor keeps it).
    const size_t size = 1 << 20;
    int fd = pipe_with(std::string(size, 'x'));
    ASSERT_GE(fd, 0);
    int copy = dup(fd);
    std::string password, error;
    EXPECT_FALSE(password_read_fd(fd, &password, &error));
    int left = 0;
    ASSERT_EQ(ioctl(copy, FIONREAD, &left), 0);
    EXPECT_GT(size_t(left), size - 16 * PASSWORD_MAX);
    close(copy);
}

TEST(PasswordFromDescriptor, AClosedDescriptorIsNamed)
{
    std::string password, error;
    EXPECT_FALSE(password_read_fd(999, &password, &error));
    EXPECT_EQ(error, "cannot read the password from descriptor 999: Bad file descriptor");
}

} // namespace
