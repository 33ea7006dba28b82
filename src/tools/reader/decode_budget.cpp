// The budget the decoders of all reading threads share (decode_budget.h): one count
// under a mutex, and tickets that serve the takers in the order they came.
#include "tools/reader/decode_budget.h"

#include <condition_variable>
#include <mutex>

namespace
{

struct Budget {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t held = 0;
    uint64_t next_ticket = 0; // the ticket the next taker gets
    uint64_t serving = 0;     // the ticket whose turn it is
};

Budget &budget()
{
    static Budget b;
    return b;
}

} // namespace

bool decode_budget_take(uint64_t bytes)
{
    if (bytes <= DECODE_UNCOUNTED)
        return true;
    if (bytes > DECODE_BUDGET)
        return false;
    Budget &b = budget();
    std::unique_lock<std::mutex> hold(b.lock);
    uint64_t ticket = b.next_ticket++;
    b.changed.wait(hold, [&] { return b.serving == ticket && b.held + bytes <= DECODE_BUDGET; });
    b.held += bytes;
    b.serving++;
    b.changed.notify_all(); // the next in line may fit too
    return true;
}

void decode_budget_give(uint64_t bytes)
{
    if (bytes <= DECODE_UNCOUNTED)
        return;
    Budget &b = budget();
    {
        std::lock_guard<std::mutex> hold(b.lock);
        b.held -= bytes;
    }
    b.changed.notify_all();
}

uint64_t decode_budget_held()
{
    Budget &b = budget();
    std::lock_guard<std::mutex> hold(b.lock);
    return b.held;
}

std::string decode_size_text(uint64_t bytes)
{
    if (bytes < (1u << 20))
        return std::to_string((bytes + 512) >> 10) + " KiB";
    uint64_t mib = (bytes + (1u << 19)) >> 20;
    if (mib % 1024 == 0)
        return std::to_string(mib / 1024) + " GiB";
    return std::to_string(mib) + " MiB";
}
