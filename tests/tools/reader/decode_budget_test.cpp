// The memory budget the readers of all extraction threads share: a need that does not
// fit waits for the holders to give back, takers are served in the order they came,
// and a need larger than the whole budget is refused at once.
#include "tools/reader/decode_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr uint64_t MIB = 1ull << 20;

void wait_until(const std::atomic<int> &value, int wanted)
{
    for (int i = 0; i < 2000 && value.load() != wanted; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(DecodeBudget, ANeedThatDoesNotFitWaitsForTheHoldersAndNeverPassesTheBudget)
{
    ASSERT_TRUE(decode_budget_take(DECODE_BUDGET - 10 * MIB));
    std::atomic<int> got{0};
    std::thread waiter([&] {
        EXPECT_TRUE(decode_budget_take(100 * MIB));
        got = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(got.load(), 0) << "took more than was free";
    EXPECT_TRUE(decode_budget_take(DECODE_UNCOUNTED)) << "small needs are not counted";
    decode_budget_give(DECODE_BUDGET - 10 * MIB);
    waiter.join();
    EXPECT_EQ(got.load(), 1);
    EXPECT_EQ(decode_budget_held(), 100 * MIB);
    decode_budget_give(100 * MIB);
    EXPECT_EQ(decode_budget_held(), 0u);
}

TEST(DecodeBudget, TakersAreServedInTheOrderTheyCame)
{
    // A large need first in line is not passed over by small ones that would fit.
    ASSERT_TRUE(decode_budget_take(DECODE_BUDGET / 2));
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> waiting{0};
    std::thread large([&] {
        waiting = 1;
        decode_budget_take(DECODE_BUDGET);
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(1);
    });
    wait_until(waiting, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread small([&] {
        waiting = 2;
        decode_budget_take(4 * MIB);
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(2);
    });
    wait_until(waiting, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_TRUE(order.empty());
    }
    decode_budget_give(DECODE_BUDGET / 2);
    large.join();
    decode_budget_give(DECODE_BUDGET);
    small.join();
    decode_budget_give(4 * MIB);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(decode_budget_held(), 0u);
}

TEST(DecodeBudget, ANeedLargerThanTheWholeBudgetIsRefusedAtOnce)
{
    EXPECT_FALSE(decode_budget_take(DECODE_BUDGET + 1));
    EXPECT_EQ(decode_budget_held(), 0u);
}

TEST(DecodeBudget, SizesAreShownInWholeUnits)
{
    const std::pair<uint64_t, const char *> cases[] = {
        {1ull << 30, "1 GiB"},
        {(1ull << 30) + 30000, "1 GiB"},
        {3ull << 30, "3 GiB"},
        {128 * MIB, "128 MiB"},
        {1536 * MIB, "1536 MiB"},
        {900000, "879 KiB"},
        {(1ull << 30) - MIB, "1023 MiB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode_size_text(c.first), c.second) << c.first;
}
