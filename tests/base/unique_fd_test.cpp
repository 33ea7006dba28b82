// UniqueFd: who closes a descriptor and when, what a close does to errno, and what
// close_checked reports.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

#include "base/unique_fd.h"

namespace
{

bool is_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// Both ends of a fresh pipe.
std::pair<int, int> pipe_ends()
{
    int p[2];
    EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
    return {p[0], p[1]};
}

TEST(UniqueFd, ClosesWhenItsLastOwnerGoes)
{
    auto [r, w] = pipe_ends();
    {
        UniqueFd a(r);
        UniqueFd b(std::move(a));
        EXPECT_EQ(a.get(), -1);
        EXPECT_FALSE(a.valid());
        {
            UniqueFd c;
            c = std::move(b); // c closed nothing; b holds nothing
            EXPECT_EQ(b.get(), -1);
            EXPECT_TRUE(is_open(r));
        }
        EXPECT_FALSE(is_open(r)) << "the last owner closes it";
    }
    UniqueFd keep(w);
    EXPECT_EQ(keep.release(), w);
    EXPECT_EQ(keep.get(), -1);
    EXPECT_TRUE(is_open(w)) << "a released descriptor stays open";
    close(w);
}

TEST(UniqueFd, ResetAndAssignmentCloseTheOldDescriptorOnly)
{
    auto [r, w] = pipe_ends();
    UniqueFd g(r);
    g.reset(r); // the same descriptor again: kept open
    EXPECT_TRUE(is_open(r));
    g.reset(w);
    EXPECT_FALSE(is_open(r));
    EXPECT_EQ(g.get(), w);

    auto [r2, w2] = pipe_ends();
    UniqueFd other(r2);
    g = std::move(other);
    EXPECT_FALSE(is_open(w));
    EXPECT_TRUE(is_open(r2));
    g = std::move(g); // self-assignment keeps it
    EXPECT_TRUE(is_open(r2));
    g.reset();
    EXPECT_FALSE(is_open(r2));
    EXPECT_EQ(g.get(), -1);
    close(w2);

    UniqueFd negative(-5);
    EXPECT_EQ(negative.get(), -1) << "any negative number is no descriptor";
}

TEST(UniqueFd, ItsOwnClosesKeepErrno)
{
    auto [r, w] = pipe_ends();
    {
        UniqueFd a(r);
        UniqueFd b(w);
        close(w); // b's close in reset will fail with EBADF
        errno = ENOSPC;
        b.reset();
        EXPECT_EQ(errno, ENOSPC);
        errno = EACCES;
    }
    EXPECT_EQ(errno, EACCES) << "the destructor's close left errno alone";
    EXPECT_FALSE(is_open(r));
}

TEST(UniqueFd, CloseCheckedReportsTheResult)
{
    auto [r, w] = pipe_ends();
    UniqueFd good(r);
    EXPECT_EQ(good.close_checked(), 0);
    EXPECT_FALSE(is_open(r));
    EXPECT_EQ(good.get(), -1);

    UniqueFd gone(w);
    close(w); // what the guard holds was closed behind its back: close() fails
    errno = 0;
    EXPECT_EQ(gone.close_checked(), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(gone.get(), -1) << "never closed twice";

    UniqueFd empty;
    errno = 0;
    EXPECT_EQ(empty.close_checked(), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
