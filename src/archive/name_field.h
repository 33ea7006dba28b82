// The zip name entry field: a one-line, fixed-length field in overwrite mode laid out by
// a template ('t' or 'T' an editable position, anything else a fixed character), edited
// inside a window the caller opened and labelled. The zip options use it for the base
// name of a new archive.
#pragma once

#include <cstdint>

#include "screen/screen.h"

// Edits the field at (row, col + length of prompt) of the window and returns the key that
// ended the editing: 0x0D (Enter) or 0x1B (Esc), or 0 when the window cannot be brought to
// the top (then nothing is drawn and buffer is untouched). buffer receives the edit text at
// the template's full length, fill characters turned into blanks, and a NUL: it must hold
// strlen(templ) + 1 bytes. The template is at most 79 characters.
int name_field(WindowHandle window, int row, int col, const char *prompt, const char *templ,
               char fill, uint16_t field_attr, char *buffer);

// True for the characters a name may hold: letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool name_char_accepted(uint8_t ch);
