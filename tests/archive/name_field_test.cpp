// The zip name field: overwrite editing in eight positions, its keys, the accepted
// characters, the bell with dropped type-ahead and the cursor shapes.
#include "archive/name_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/test_backend.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace
{

// The name box of the zip options: interior at screen row 6, columns 8..38; the field
// at interior column 16, so screen columns 24..31.
constexpr int FIELD_ROW = 6;
constexpr int FIELD_COL = 24;

struct FieldRun {
    int result;
    std::string buffer; // as the caller gets it, NUL excluded
    std::string shown;  // the eight field cells on screen
    int bells;
};

// Keys, given as text (one key per character) or as named keys.
struct Key {
    uint16_t code;
    const char *text;
};

FieldRun edit(std::vector<Key> keys, bool mono = false)
{
    test_screen_begin(false, mono ? 7 : 3);
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
    for (const Key &k : keys) {
        if (k.text)
            script_text(k.text);
        else
            script_key(k.code);
    }
    char buffer[10];
    memset(buffer, 'Z', sizeof buffer);
    FieldRun run;
    run.result = name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, buffer);
    run.buffer = std::string(buffer, strnlen(buffer, sizeof buffer));
    run.shown = screen_text(FIELD_ROW, FIELD_COL, FIELD_COL + 7);
    run.bells = bells_rung();
    wn_close(box);
    return run;
}

struct Case {
    const char *what;
    std::vector<Key> keys;
    const char *buffer;
    int result;
    int bells;
};

class NameFieldCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(NameFieldCase, GivesTheName)
{
    const Case &c = GetParam();
    FieldRun run = edit(c.keys);
    EXPECT_EQ(run.buffer, c.buffer);
    EXPECT_EQ(run.shown, c.buffer);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.bells, c.bells);
}

// A trailing "X" typed after the keys under test shows where the cursor stood.
INSTANTIATE_TEST_SUITE_P(
    Keys, NameFieldCase,
    ::testing::Values(
        Case{"ab then Enter", {{0, "ab"}, {KEY_ENTER, nullptr}}, "ab      ", 0x0D, 0},
        Case{"nine letters", {{0, "ABCDEFGHI"}, {KEY_ENTER, nullptr}}, "ABCDEFGH", 0x0D, 1},
        Case{"period refused", {{0, "A."}, {KEY_ENTER, nullptr}}, "A       ", 0x0D, 1},
        Case{"blank refused", {{0, "A B"}, {KEY_ENTER, nullptr}}, "AB      ", 0x0D, 1},
        Case{"wildcards and separators refused",
             {{0, "*?/\\[]|+,:;=<>\""}, {KEY_ENTER, nullptr}},
             "        ",
             0x0D,
             15},
        Case{"every accepted punctuation",
             {{0, "!#$%&'()"}, {KEY_ENTER, nullptr}},
             "!#$%&'()",
             0x0D,
             0},
        Case{"more accepted punctuation",
             {{0, "-@^_`{}~"}, {KEY_ENTER, nullptr}},
             "-@^_`{}~",
             0x0D,
             0},
        Case{"PQR Home Del",
             {{0, "PQR"}, {KEY_HOME, nullptr}, {KEY_DEL, nullptr}, {KEY_ENTER, nullptr}},
             "QR      ",
             0x0D,
             0},
        Case{"PQR Backspace erases R, cursor on its place",
             {{0, "PQR"}, {KEY_BACKSPACE, nullptr}, {0, "X"}, {KEY_ENTER, nullptr}},
             "PQX     ",
             0x0D,
             0},
        Case{"PQR Left Backspace only moves",
             {{0, "PQR"},
              {KEY_LEFT, nullptr},
              {KEY_BACKSPACE, nullptr},
              {0, "X"},
              {KEY_ENTER, nullptr}},
             "PXR     ",
             0x0D,
             0},
        Case{"eight then Del erases the last",
             {{0, "ABCDEFGH"}, {KEY_DEL, nullptr}, {KEY_ENTER, nullptr}},
             "ABCDEFG ",
             0x0D,
             0},
        Case{"eight, Del, the cursor on the eighth place",
             {{0, "ABCDEFGH"}, {KEY_DEL, nullptr}, {0, "X"}, {KEY_ENTER, nullptr}},
             "ABCDEFGX",
             0x0D,
             0},
        Case{"Right on an empty field does nothing",
             {{KEY_RIGHT, nullptr}, {0, "X"}, {KEY_ENTER, nullptr}},
             "X       ",
             0x0D,
             0},
        Case{"Home End goes to the fourth place",
             {{0, "PQR"}, {KEY_HOME, nullptr}, {KEY_END, nullptr}, {0, "X"}, {KEY_ENTER, nullptr}},
             "PQRX    ",
             0x0D,
             0},
        Case{"Backspace at the start does nothing",
             {{KEY_BACKSPACE, nullptr}, {0, "A"}, {KEY_ENTER, nullptr}},
             "A       ",
             0x0D,
             0},
        Case{"overwrite, no insertion",
             {{0, "ABC"}, {KEY_HOME, nullptr}, {0, "X"}, {KEY_ENTER, nullptr}},
             "XBC     ",
             0x0D,
             0},
        Case{"function keys ignored",
             {{0, "A"}, {KEY_F10, nullptr}, {KEY_UP, nullptr}, {KEY_ENTER, nullptr}},
             "A       ",
             0x0D,
             0},
        Case{"Esc keeps what was typed", {{0, "MYFILES"}, {KEY_ESC, nullptr}}, "MYFILES ", 0x1B, 0},
        Case{"Enter on an empty field", {{KEY_ENTER, nullptr}}, "        ", 0x0D, 0},
        Case{
            "letters keep their case", {{0, "MyFiles"}, {KEY_ENTER, nullptr}}, "MyFiles ", 0x0D, 0},
        Case{"characters outside code page 437 refused with the bell",
             {{0, "A"}, {KEY_NOT_CP437, nullptr}, {0, "B"}, {KEY_ENTER, nullptr}},
             "AB      ",
             0x0D,
             1}),
    [](const ::testing::TestParamInfo<Case> &p) {
        std::string n;
        for (const char *c = p.param.what; *c; c++)
            n += isalnum((unsigned char)*c) ? *c : '_';
        return n;
    });

TEST(NameField, RefusedKeyDropsTypeAheadAndAFullFieldShowsTheRefusalCursor)
{
    // Nine letters and one more waiting: the ninth rings, the waiting "J" is dropped.
    test_screen_begin(false, 3);
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
    script_text("ABCDEFGHI");
    char buffer[10] = {};
    EXPECT_THROW(name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, buffer),
                 ScriptExhausted);
    EXPECT_EQ(bells_rung(), 1);
    EXPECT_EQ(text_cursor.shape_start, 0); // refusal shape on a colour display: 0 to 4
    EXPECT_EQ(text_cursor.shape_end, 4);
    EXPECT_EQ(screen_text(FIELD_ROW, FIELD_COL, FIELD_COL + 7), "ABCDEFGH");
}

TEST(NameField, TypeAheadAfterARefusedKeyIsDropped)
{
    test_screen_begin(false, 3);
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
    // "A" typed, then ".BC" and Enter typed ahead in one go: the refused '.' drops what
    // waits behind it, the Enter included, so the field waits on with "A" alone.
    script_text("A");
    script_batch_begin();
    script_text(".BC");
    script_key(KEY_ENTER);
    script_batch_end();
    char buffer[10] = {};
    EXPECT_THROW(name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, buffer),
                 ScriptExhausted);
    EXPECT_EQ(screen_text(FIELD_ROW, FIELD_COL, FIELD_COL + 7), "A       ");
}

TEST(NameField, CursorShapesFollowTheDisplay)
{
    for (bool mono : {false, true}) {
        test_screen_begin(false, mono ? 7 : 3);
        WindowHandle box =
            open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
        script_text("AB");
        char buffer[10] = {};
        EXPECT_THROW(name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, buffer),
                     ScriptExhausted);
        // Editing: the cursor on the third place, editing shape.
        EXPECT_TRUE(text_cursor.visible);
        EXPECT_EQ(text_cursor.row, FIELD_ROW);
        EXPECT_EQ(text_cursor.col, FIELD_COL + 2);
        EXPECT_EQ(text_cursor.shape_start, mono ? 7 : 4);
        EXPECT_EQ(text_cursor.shape_end, mono ? 13 : 7);

        test_screen_begin(false, mono ? 7 : 3);
        box = open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
        script_key(KEY_ENTER);
        name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, buffer);
        // Leaving: the normal shape.
        EXPECT_EQ(text_cursor.shape_start, mono ? 12 : 6);
        EXPECT_EQ(text_cursor.shape_end, mono ? 13 : 7);
    }
}

TEST(NameField, FieldIsDrawnInTheFieldAttribute)
{
    test_screen_begin(false, 3);
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
    script_text("A");
    script_key(KEY_ENTER);
    char buffer[10] = {};
    name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, buffer);
    EXPECT_EQ(screen_attr(FIELD_ROW, FIELD_COL), colours.box_border_attr);
    EXPECT_EQ(screen_attr(FIELD_ROW, FIELD_COL + 7), colours.box_border_attr);
    EXPECT_EQ(screen_attr(FIELD_ROW, FIELD_COL - 1), colours.help_attr);
}

TEST(NameField, NoWindowChangesNothing)
{
    test_screen_begin(false, 3);
    char buffer[10] = "KEEP";
    EXPECT_EQ(name_field(nullptr, 0, 16, "", "tttttttt", ' ', 0x7F, buffer), 0);
    EXPECT_STREQ(buffer, "KEEP");
}

} // namespace
