// The input poll every wait loop shares (mouse first, then keyboard),
// wait_any_input behind every "press any key", and the short blocking wait that
// keeps an idle program from spinning.
#include "screen/backend.h"
#include "screen/input.h"
#include "screen/input_state.h"
#include "screen/screen.h"

void input_idle()
{
    screen_present();
    active_backend()->wait_input(INPUT_IDLE_MS);
}

InputEvent input_poll(MouseHandle mouse, const HitArea *areas, int area_count)
{
    unsigned serial = input_serial;
    InputEvent ev = {INPUT_NONE, -1, 0, 0, 0};
    if (mouse != nullptr) {
        int status, count, row, col;
        mo_wait(mouse);
        mo_press(mouse, 0, &status, &count, &row, &col);
        if (count != 0) {
            for (int i = 0; i < area_count; i++) {
                const HitArea &a = areas[i];
                if (row >= a.row0 && row <= a.row1 && col >= a.col0 && col <= a.col1) {
                    ev.kind = INPUT_CLICK;
                    ev.area = i;
                    ev.row = row;
                    ev.col = col;
                    return ev;
                }
            }
            // A press outside every area is dropped.
        }
    }
    if (key_waiting()) {
        ev.kind = INPUT_KEY;
        ev.key = read_key();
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
        if (key_waiting())
            return read_key();
        if (mouse != nullptr) {
            for (int button = 0; button < 2; button++) {
                int status, count;
                mo_release(mouse, button, &status, &count, nullptr, nullptr);
                if (count > 0)
                    return 0;
            }
        }
        if (serial == input_serial)
            input_idle();
    }
}
