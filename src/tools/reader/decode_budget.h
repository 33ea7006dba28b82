// The memory budget every reader of one process shares: before a member's decoder
// starts, it takes what it may need (its window, dictionary or model, or the whole
// buffers of a member inflated in one call) and gives it back when the member is done.
// When several extraction threads decode large members at once, the later ones wait
// for the earlier ones to finish instead of adding to the peak, so extraction stays
// under DECODE_BUDGET plus each thread's small fixed pieces, whatever the archive.
#pragma once

#include <cstdint>
#include <string>

// What all readers together may hold at once.
constexpr uint64_t DECODE_BUDGET = 192ull << 20;
// Needs up to this are not counted: a thread's fixed pieces (its two buffers of at most
// 1 MiB each kept between members, a decoder's tables) stand outside the budget.
constexpr uint64_t DECODE_UNCOUNTED = 2ull << 20;

// Takes bytes from the budget, waiting while other threads hold too much of it. Takers
// are served in the order they come, so a large need is not passed over for ever; a
// thread must give back what it holds before it takes again, so the first in line
// always proceeds once the others finish. false (nothing taken) when bytes alone exceed
// DECODE_BUDGET; true at once for bytes up to DECODE_UNCOUNTED (nothing taken).
bool decode_budget_take(uint64_t bytes);

// Gives back what decode_budget_take(bytes) took (nothing for bytes up to DECODE_UNCOUNTED).
void decode_budget_give(uint64_t bytes);

// What the takers hold now (for tests).
uint64_t decode_budget_held();

// What one member holds of the budget, given back when it goes out of scope.
struct DecodeBudgetHold {
    uint64_t bytes = 0;
    DecodeBudgetHold() = default;
    DecodeBudgetHold(const DecodeBudgetHold &) = delete;
    DecodeBudgetHold &operator=(const DecodeBudgetHold &) = delete;
    ~DecodeBudgetHold() { decode_budget_give(bytes); }
};

// "1 GiB", "192 MiB", "900 KiB": a memory size in whole units, rounded to the nearest
// MiB from 1 MiB on (GiB when that is a whole number of them).
std::string decode_size_text(uint64_t bytes);
