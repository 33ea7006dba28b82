// The input poll every wait loop shares (mouse first, then keyboard),
// wait_any_input behind every "press any key", and the short blocking wait that
// keeps an idle program from spinning.
#include <ctime>

#include "screen/backend.h"
#include "screen/input.h"
#include "screen/input_state_private.h"
#include "screen/screen.h"

namespace
{

// Presses closer than this after one that replaced the list are the second half of a
// double-click, which would land on the new list.
constexpr int64_t DOUBLE_CLICK_MS = 500;

int64_t (*clock_source)() = nullptr;
int64_t last_click_ms = 0; // press time of the last press acted on
int64_t drop_presses_before = INT64_MIN;

int64_t monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A wait that ended has used up every press made during it: the click that closed a
// notice or "Press any key..." does not act again on the screen that follows.
void forget_presses(MouseHandle mouse)
{
    for (int button = 0; button < 2; button++)
        mo_press(mouse, button, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

int64_t input_now_ms()
{
    return clock_source ? clock_source() : monotonic_ms();
}

void input_set_clock(int64_t (*now_ms)())
{
    clock_source = now_ms;
}

void poll_forget()
{
    last_click_ms = 0;
    drop_presses_before = INT64_MIN;
}

void input_drop_double_click()
{
    drop_presses_before = last_click_ms + DOUBLE_CLICK_MS;
}

void input_idle()
{
    screen_present();
    active_backend()->wait_input(INPUT_IDLE_MS);
}

InputEvent input_poll(MouseHandle mouse, const HitArea *areas, int area_count)
{
    unsigned serial = input_serial;
    InputEvent ev = {InputKind::none, -1, 0, 0, 0};
    if (mouse != nullptr) {
        int status, count, row, col;
        mo_wait(mouse);
        mo_press(mouse, 0, &status, &count, &row, &col);
        if (count != 0 && mouse_press_ms(0) < drop_presses_before)
            count = 0; // the second press of a double-click on a list that was replaced
        if (count != 0) {
            for (int i = 0; i < area_count; i++) {
                const HitArea &a = areas[i];
                if (row >= a.row0 && row <= a.row1 && col >= a.col0 && col <= a.col1) {
                    ev.kind = InputKind::click;
                    ev.area = i;
                    ev.row = row;
                    ev.col = col;
                    last_click_ms = mouse_press_ms(0);
                    return ev;
                }
            }
            // A press outside every area is dropped.
        }
    }
    if (key_waiting()) {
        ev.kind = InputKind::key;
        ev.key = read_key();
        drop_presses_before = INT64_MIN; // a key in between: no double-click any more
        return ev;
    }
    if (serial == input_serial)
        input_idle(); // nothing came: wait briefly on the backend
    return ev;
}

uint16_t wait_any_input()
{
    MouseHandle mouse = mouse_record();
    if (mouse != nullptr)
        mo_wait(mouse); // a button already held must first be released, and does not count
    for (;;) {
        unsigned serial = input_serial;
        if (key_waiting()) {
            if (mouse != nullptr)
                forget_presses(mouse);
            return read_key();
        }
        if (mouse != nullptr) {
            for (int button = 0; button < 2; button++) {
                int status, count;
                mo_release(mouse, button, &status, &count, nullptr, nullptr);
                if (count > 0) {
                    forget_presses(mouse);
                    return 0;
                }
            }
        }
        if (serial == input_serial)
            input_idle();
    }
}
