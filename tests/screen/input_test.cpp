// The keyboard, the emulated mouse driver and the input poll on the test backend:
// key codes, presses acted on after release where the button went down, clicks
// made while nobody polled, wait_any_input, keyboard-only without a mouse.
#include <gtest/gtest.h>

#include "testkit/test_backend.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace
{

const HitArea MENU_ROW[] = {{2, 2, 0, 79}};

// Polls until the screen has an answer, as every wait loop does.
InputEvent poll_until_answer(MouseHandle mouse, const HitArea *areas, int count)
{
    for (;;) {
        InputEvent ev = input_poll(mouse, areas, count);
        if (ev.kind != InputKind::none)
            return ev;
    }
}

TEST(KeyCodes, TypedCharactersCarryRealScanCodes)
{
    struct {
        char ch;
        uint16_t code;
    } cases[] = {{'a', 0x1E61},     {'A', 0x1E41}, {'y', 0x1579},   {'Y', 0x1559},
                 {'1', 0x0231},     {'0', 0x0B30}, {' ', 0x3920},   {'.', 0x342E},
                 {'\r', KEY_ENTER}, {27, KEY_ESC}, {'\t', KEY_TAB}, {8, KEY_BACKSPACE},
                 {'~', 0x297E},     {'_', 0x0C5F}};
    for (auto c : cases)
        EXPECT_EQ(key_for_char(c.ch), c.code) << c.ch;
}

TEST(Keyboard, KeysArriveInOrderAndKeyWaitingDoesNotConsume)
{
    test_screen_begin();
    script_keys({KEY_DOWN, KEY_F10});
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), KEY_DOWN);
    EXPECT_EQ(read_key(), KEY_F10);
    EXPECT_THROW(read_key(), ScriptExhausted);
}

TEST(Keyboard, FlushKeysDropsTypeAheadOnly)
{
    test_screen_begin();
    script_batch_begin();
    script_text("abc");
    script_batch_end();
    script_key(KEY_ENTER);
    EXPECT_EQ(read_key(), key_for_char('a')); // the batch arrived at once
    flush_keys();
    EXPECT_EQ(read_key(), KEY_ENTER); // typed later: kept
}

TEST(Mouse, NoMouseMeansNoHandleAndKeysOnly)
{
    test_screen_begin(false);
    EXPECT_EQ(init_mouse(), nullptr);
    script_click(2, 10);
    script_key(KEY_ENTER);
    InputEvent ev = poll_until_answer(nullptr, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::key);
    EXPECT_EQ(ev.key, KEY_ENTER);
}

TEST(Mouse, PressIsActedOnAfterReleaseWhereItWentDown)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    ASSERT_NE(m, nullptr);
    script_press(2, 10);
    script_key(KEY_ESC); // typed while the button is held: the loop waits for the release
    script_release(5, 40);
    InputEvent ev = poll_until_answer(m, MENU_ROW, 1);
    ASSERT_EQ(ev.kind, InputKind::click);
    EXPECT_EQ(ev.area, 0);
    EXPECT_EQ(ev.row, 2);
    EXPECT_EQ(ev.col, 10);
    EXPECT_EQ(script_left(), 0);
    ev = poll_until_answer(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::key);
    EXPECT_EQ(ev.key, KEY_ESC);
}

TEST(Mouse, ClicksWhileNobodyPolledArriveAsOneCountAtTheLastCell)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    script_batch_begin();
    script_click(2, 3);
    script_click(9, 9);
    script_click(2, 50);
    script_batch_end();
    EXPECT_FALSE(key_waiting()); // the batch is handed over here, nobody polls the mouse
    int status, count, row, col;
    mo_wait(m);
    mo_press(m, 0, &status, &count, &row, &col);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 50);
    mo_press(m, 0, &status, &count, &row, &col); // the query reset the count
    EXPECT_EQ(count, 0);
}

TEST(Mouse, PressOutsideEveryAreaIsDroppedAndTheKeyboardRead)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    script_click(3, 10);
    script_key(KEY_RIGHT);
    InputEvent ev = poll_until_answer(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::key);
    EXPECT_EQ(ev.key, KEY_RIGHT);
}

TEST(Mouse, PressAndReleaseInformationPerButton)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    script_batch_begin();
    script_press(4, 5, 1);
    script_press(6, 7, 0);
    script_release(8, 9, 0);
    script_batch_end();
    key_waiting();
    int status, count, row, col;
    mo_press(m, 1, &status, &count, &row, &col);
    EXPECT_EQ(status, 2); // the right button is still down
    EXPECT_EQ(count, 1);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 5);
    mo_release(m, 0, &status, &count, &row, &col);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(row, 8);
    EXPECT_EQ(col, 9);
    mo_release(m, 0, &status, &count, &row, &col);
    EXPECT_EQ(count, 0);
    // mo_wait does not return while the right button is held, and the script has
    // nothing more: the test backend says so instead of hanging.
    EXPECT_THROW(mo_wait(m), ScriptExhausted);
}

TEST(WaitAnyInput, RightClickKeyAndHeldButton)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    script_click(10, 10, 1);
    EXPECT_EQ(wait_any_input(), 0);
    EXPECT_EQ(script_left(), 0);

    script_key(key_for_char('q'));
    EXPECT_EQ(wait_any_input(), key_for_char('q'));
    EXPECT_FALSE(key_waiting()); // the key was consumed

    // A button held when the wait begins must be released first and does not count.
    script_press(1, 1);
    key_waiting(); // the press arrives before the wait
    script_release(1, 1);
    script_key(KEY_ENTER);
    EXPECT_EQ(wait_any_input(), KEY_ENTER);

    // The click that ends the wait is used up: the next poll does not act on it again,
    // also when a key ended the wait while a press was waiting.
    script_click(2, 12);
    EXPECT_EQ(wait_any_input(), 0);
    script_key(KEY_ENTER);
    InputEvent ev = input_poll(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::key);
    script_batch_begin();
    script_press(2, 12);
    script_key(KEY_ENTER);
    script_batch_end();
    EXPECT_EQ(wait_any_input(), KEY_ENTER);
    script_release(2, 12);
    script_key(KEY_TAB);
    ev = input_poll(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::key);
    EXPECT_EQ(ev.key, KEY_TAB);
}

// A screen whose list a click replaced drops the presses that follow within the
// double-click interval; later ones act again.
TEST(InputPoll, PressesRightAfterAListReplacingClickAreDropped)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    script_click(2, 12);
    InputEvent ev = poll_until_answer(m, MENU_ROW, 1);
    ASSERT_EQ(ev.kind, InputKind::click);
    input_drop_double_click();
    script_wait_ms(300);
    script_click(2, 13); // the second press of a double-click
    script_key(KEY_ENTER);
    ev = poll_until_answer(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::key) << "the press was acted on";
    script_wait_ms(250);
    script_click(2, 14); // 550 ms after the first
    ev = poll_until_answer(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::click);
    EXPECT_EQ(ev.col, 14);
    // A key in between ends the double-click: the next quick press acts.
    input_drop_double_click();
    script_key(KEY_TAB);
    EXPECT_EQ(poll_until_answer(m, MENU_ROW, 1).kind, InputKind::key);
    script_click(2, 16);
    ev = poll_until_answer(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::click);
    EXPECT_EQ(ev.col, 16);
    // Without the screen saying its list was replaced, a quick second press acts.
    script_click(2, 15);
    ev = poll_until_answer(m, MENU_ROW, 1);
    EXPECT_EQ(ev.kind, InputKind::click);
    EXPECT_EQ(ev.col, 15);
}

TEST(WaitAnyInput, WithoutMouseOnlyKeys)
{
    test_screen_begin(false);
    script_click(10, 10);
    script_key(KEY_ESC);
    EXPECT_EQ(wait_any_input(), KEY_ESC);
}

TEST(Waiting, IdlePollsPresentTheScreenAndNeverOutrunTheScript)
{
    test_screen_begin();
    MouseHandle m = init_mouse();
    EXPECT_THROW(poll_until_answer(m, MENU_ROW, 1), ScriptExhausted);
    EXPECT_GE(presents_count(), 1);
}

} // namespace
