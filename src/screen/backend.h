// The seam between the window layer and what shows it. The terminal backend
// (ncursesw) and the scripted test backend both fill in a Backend; the screen
// and input layers call only through it.
#pragma once

#include <cstdint>

struct Backend {
    // Show the cell array and the text cursor: only what changed since the last call.
    void (*present)();
    // Wait up to timeout_ms (0: do not wait, -1: forever) for input, and hand
    // what arrived to input_push_key / input_mouse_event. True when anything came.
    bool (*wait_input)(int timeout_ms);
    void (*beep)();
    // Leave full-screen mode so a child program writes to the plain terminal; and come back,
    // redrawing the whole screen.
    void (*suspend)();
    void (*resume)();
    bool has_mouse;
    int video_mode; // 3 colour, 7 no colours, 2 NO_COLOR
};

void backend_install(const Backend *backend);
const Backend *active_backend();

// What backends feed in.
void input_push_key(uint16_t key);
void input_mouse_event(int button, bool down, int row, int col);
// The prompt last written with screen_plain_prompt while suspended; "" when none.
const char *plain_prompt();
// Forget queued keys and mouse state.
void input_reset();
// The clock that stamps mouse presses (milliseconds); nullptr: the monotonic clock.
void input_set_clock(int64_t (*now_ms)());
