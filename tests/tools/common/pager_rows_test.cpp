// The listing pager's count of terminal rows: a line takes the rows it wraps into, at the
// terminal's width, wide characters two columns, combining ones none.
#include "tools/common/progress_terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Case {
    const char *what;
    std::string line;
    int columns, rows;
};

std::string times(const std::string &piece, int count)
{
    std::string out;
    for (int i = 0; i < count; i++)
        out += piece;
    return out;
}

const Case CASES[] = {
    {"empty line", "", 80, 1},
    {"short line", "Archive: NOTES.ZIP", 80, 1},
    {"ends at the last column", std::string(80, 'x'), 80, 1},
    {"one column more", std::string(81, 'x'), 80, 2},
    {"three rows and a bit", std::string(241, 'x'), 80, 4},
    {"a narrower terminal", std::string(81, 'x'), 40, 3},
    {"wide characters fill the row", times("名", 40), 80, 1},
    {"one wide character more", times("名", 41), 80, 2},
    {"a wide character that does not fit at the last column", std::string(79, 'x') + "名", 80, 2},
    {"combining accents take no column", times("e\xcc\x81", 80), 80, 1},
    {"two-byte letters one column each", times("ü", 81), 80, 2},
    {"a byte that starts no character", std::string(80, 'x') + "\xff", 80, 2},
};

TEST(PagerRows, LineTakesTheRowsItWrapsInto)
{
    for (const Case &c : CASES)
        EXPECT_EQ(pager_rows_of(c.line, c.columns), c.rows) << c.what;
}

} // namespace
