// The mouse driver, emulated from the backend's mouse events: per button the
// state, press and release counts since the last query, and the cells of the
// last press and release. Positions are kept as text cells; the driver's pixel
// coordinates are cells times 8, so the conversion both ways is exact.
#include "screen/backend.h"
#include "screen/input.h"
#include "screen/input_state_private.h"

namespace
{

constexpr int BUTTONS = 3; // 0 left, 1 right, 2 middle

// Presses or releases of one button since the driver last reported them, and the cell of
// the last one.
struct ButtonEvents {
    int count;
    int row, col;
};

struct ButtonRecord {
    bool down;
    ButtonEvents presses, releases;
    int64_t press_ms; // when the last press arrived (input_now_ms)
};

} // namespace

struct MouseRecord {
    ButtonRecord button[BUTTONS];
    int row, col; // the pointer's cell
    bool visible;
};

namespace
{

MouseRecord the_mouse;

int buttons_down()
{
    int status = 0;
    for (int b = 0; b < BUTTONS; b++)
        if (the_mouse.button[b].down)
            status |= 1 << b;
    return status;
}

void clear_counts()
{
    for (auto &b : the_mouse.button)
        b.presses = b.releases = ButtonEvents{};
}

} // namespace

void input_mouse_event(int button, bool down, int row, int col)
{
    input_serial++;
    the_mouse.row = row;
    the_mouse.col = col;
    if (button < 0 || button >= BUTTONS)
        return;
    ButtonRecord &b = the_mouse.button[button];
    if (down && !b.down) {
        b.down = true;
        b.presses = {b.presses.count + 1, row, col};
        b.press_ms = input_now_ms();
    } else if (!down && b.down) {
        b.down = false;
        b.releases = {b.releases.count + 1, row, col};
    }
}

void mouse_forget()
{
    the_mouse = MouseRecord{};
}

// Driver function 0: the counts start again and the pointer is hidden; buttons
// held at this moment stay held.
MouseHandle init_mouse()
{
    if (!active_backend()->has_mouse)
        return nullptr;
    clear_counts();
    the_mouse.visible = false;
    return &the_mouse;
}

void mo_show(MouseHandle m)
{
    if (m != nullptr)
        m->visible = true;
}

void mo_hide(MouseHandle m)
{
    if (m != nullptr)
        m->visible = false;
}

void mo_cmove(MouseHandle m, int row, int col)
{
    if (m == nullptr)
        return;
    // The driver takes pixels (cell x 8) and keeps them; the cell is that divided by 8.
    m->row = (row * 8) / 8;
    m->col = (col * 8) / 8;
}

namespace
{

// Driver functions 5 and 6: the buttons held, and the presses or releases of one button
// (which the report resets) with the cell of the last one; zeros for no mouse or button.
void report(MouseHandle m, int button, ButtonEvents ButtonRecord::*which, int *status, int *count,
            int *row, int *col)
{
    int s = 0;
    ButtonEvents e = {};
    if (m != nullptr && button >= 0 && button < BUTTONS) {
        ButtonRecord &b = m->button[button];
        s = buttons_down();
        e = b.*which;
        (b.*which).count = 0;
    }
    if (status)
        *status = s;
    if (count)
        *count = e.count;
    if (row)
        *row = e.row;
    if (col)
        *col = e.col;
}

} // namespace

void mo_press(MouseHandle m, int button, int *status, int *count, int *row, int *col)
{
    report(m, button, &ButtonRecord::presses, status, count, row, col);
}

void mo_release(MouseHandle m, int button, int *status, int *count, int *row, int *col)
{
    report(m, button, &ButtonRecord::releases, status, count, row, col);
}

// Returns once no button is held and both release counts are 0. While a button
// is held it waits on the backend, never spinning.
void mo_wait(MouseHandle m)
{
    if (m == nullptr)
        return;
    for (int button = 0; button < 2; button++) {
        for (;;) {
            int status, count;
            mo_release(m, button, &status, &count, nullptr, nullptr);
            if (status == 0 && count == 0)
                break;
            if (status != 0)
                input_idle();
        }
    }
}

int64_t mouse_press_ms(int button)
{
    return button >= 0 && button < BUTTONS ? the_mouse.button[button].press_ms : 0;
}

MouseHandle mouse_record()
{
    return active_backend()->has_mouse ? &the_mouse : nullptr;
}
