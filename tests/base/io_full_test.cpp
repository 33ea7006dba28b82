// Whole transfers: short writes continued, interrupted calls retried, a transfer that
// cannot finish reported with its errno rather than looping or passing as done.
#include "base/io_full.h"
#include "base/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Pipe {
    UniqueFd read_end, write_end;
};

Pipe make_pipe()
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::string temp_file_with(const std::string &text)
{
    char name[] = "/tmp/io_full_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(write_full(fd, text.data(), text.size()));
    close(fd);
    return name;
}

void on_signal(int) {}

} // namespace

TEST(IoFull, WriteFullContinuesShortWritesIntoAPipe)
{
    // Four times a pipe's buffer: every write() is cut short while the reader drains.
    Pipe p = make_pipe();
    std::vector<unsigned char> data(4 * fcntl(p.write_end.get(), F_GETPIPE_SZ));
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> got;
    std::thread reader([&] {
        unsigned char buf[1000];
        ssize_t n;
        while ((n = read_retry(p.read_end.get(), buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + n);
    });
    EXPECT_TRUE(write_full(p.write_end.get(), data.data(), data.size()));
    p.write_end.reset();
    reader.join();
    EXPECT_EQ(got, data);
}

TEST(IoFull, FailuresKeepTheirErrno)
{
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    UniqueFd guard(full);
    errno = 0;
    EXPECT_FALSE(write_full(full, "x", 1));
    EXPECT_EQ(errno, ENOSPC);

    std::string name = temp_file_with("0123456789");
    UniqueFd fd(open(name.c_str(), O_RDONLY));
    unlink(name.c_str());
    char buf[8] = {};
    EXPECT_TRUE(pread_full(fd.get(), buf, 4, 6));
    EXPECT_EQ(std::string(buf, 4), "6789");
    errno = 0;
    EXPECT_FALSE(pread_full(fd.get(), buf, 5, 6)); // the file ends a byte short
    EXPECT_EQ(errno, ENODATA);
    EXPECT_FALSE(pread_full(-1, buf, 1, 0));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(pread_full(fd.get(), buf, 0, 100)); // nothing asked, nothing to fail
}

TEST(IoFull, InterruptedReadsAreRetried)
{
    // A handler without SA_RESTART makes a blocked read() return EINTR; the signals come
    // while the reader waits, the data after them.
    struct sigaction action = {}, old = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    Pipe p = make_pipe();
    std::atomic<bool> waiting{false};
    ssize_t n = -2;
    char buf[4] = {};
    std::thread reader([&] {
        waiting = true;
        n = read_retry(p.read_end.get(), buf, sizeof buf);
    });
    pthread_t thread = reader.native_handle();
    while (!waiting)
        std::this_thread::yield();
    for (int i = 0; i < 20; i++) {
        pthread_kill(thread, SIGUSR1);
        usleep(1000);
    }
    EXPECT_TRUE(write_full(p.write_end.get(), "ok", 2));
    reader.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buf, 2), "ok");
}
