// The colour scheme shared by every screen, its monochrome values, and the
// reverse-video rule behind every highlight.
#include "screen/screen.h"
#include "screen/screen_state_private.h"

namespace
{

constexpr ColourScheme COLOUR_VALUES = {
    0x17, // panel_attr
    0x1B, // panel_title_attr
    0x71, // menu_attr
    0x13, // backdrop_attr
    0x4F, // title_attr
    0x78, // help_attr
    0x7F, // box_border_attr
    0x7A, // key_attr
    0x5F, // prompt_attr
    0x5A, // prompt_key_attr
    0x4F, // alert_attr
};

constexpr ColourScheme MONO_VALUES = {
    0x07, 0x0F, 0x07, 0x70, 0x78, 0x07, 0x07, 0x0F, 0x07, 0x0F, 0x0F,
};

} // namespace

ColourScheme colour_scheme = COLOUR_VALUES;
const ColourScheme &colours = colour_scheme;

void use_colour_colours()
{
    colour_scheme = COLOUR_VALUES;
}

void use_mono_colours()
{
    colour_scheme = MONO_VALUES;
}

// Foreground and background colours change places; bright and blink stay.
uint16_t swap_attr(uint16_t attr)
{
    return static_cast<uint16_t>(((attr >> 4) & 0x07) | (attr & 0x88) | ((attr << 4) & 0x70));
}
