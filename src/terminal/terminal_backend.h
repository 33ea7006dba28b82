// The terminal backend: shows the 80 x 25 cell array on a Linux terminal through
// ncursesw and turns the terminal's keys and mouse reports into BIOS key codes
// and mouse driver events.
#pragma once

// Takes over the terminal (full-screen mode) and installs itself as the active
// backend. False, with the terminal untouched, when standard input and output are
// not a usable terminal.
bool terminal_start();
// Gives the terminal back as it was found (normal screen, echo, no mouse reports).
void terminal_stop();
