// Internal to the window layer: the state that screen.h shows read-only (screen_cells,
// text_cursor, colours, video_mode are references to these). Only the layer's own
// operations change it.
#pragma once

#include "screen/screen.h"

extern Cell screen_grid[SCREEN_ROWS][SCREEN_COLS];
extern TextCursor cursor_state;
extern ColourScheme colour_scheme;
extern uint16_t text_mode;
