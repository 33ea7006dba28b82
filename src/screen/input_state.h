// State shared by the input layer's files (keys, mouse, poll); not for screens.
#pragma once

// Counts every key and mouse event the backend hands in, so a wait can tell
// whether anything arrived while it looked.
extern unsigned input_serial;

void keys_forget();
void mouse_forget();
// Short wait for the backend (milliseconds) used by every waiting loop.
constexpr int INPUT_IDLE_MS = 100;

#include "screen/input.h"
// The layer's own mouse record, when the backend has a mouse (wait_any_input uses it).
MouseHandle mouse_record();
