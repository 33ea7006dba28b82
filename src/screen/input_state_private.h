// State shared by the input layer's files (keys, mouse, poll); not for screens.
#pragma once

#include <cstdint>

// Counts every key and mouse event the backend hands in, so a wait can tell
// whether anything arrived while it looked.
extern unsigned input_serial;

void keys_forget();
void mouse_forget();
void poll_forget(); // the double-click guard
// Short wait for the backend (milliseconds) used by every waiting loop.
constexpr int INPUT_IDLE_MS = 100;

#include "screen/input.h"
// The layer's own mouse record, when the backend has a mouse (wait_any_input uses it).
MouseHandle mouse_record();
// When the last press of a button arrived, on the input clock.
int64_t mouse_press_ms(int button);
// The input clock in milliseconds (monotonic; a test may install its own).
int64_t input_now_ms();
