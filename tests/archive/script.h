// Scripted input for the operation tests: keys, typed text and clicks in one list.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/test_backend.h"

namespace op_test
{

struct Step {
    enum Kind { KEY, TEXT, CLICK } kind;
    uint16_t key;
    const char *text;
    int row, col;
};

inline Step key(uint16_t k)
{
    return {Step::KEY, k, nullptr, 0, 0};
}
inline Step text(const char *t)
{
    return {Step::TEXT, 0, t, 0, 0};
}
inline Step click(int row, int col)
{
    return {Step::CLICK, 0, nullptr, row, col};
}

inline void play(const std::vector<Step> &steps)
{
    for (const Step &s : steps) {
        if (s.kind == Step::KEY)
            script_key(s.key);
        else if (s.kind == Step::TEXT)
            script_text(s.text);
        else
            script_click(s.row, s.col);
    }
}

} // namespace op_test
