// The zip options: the kind of run (create, add, update, include sub-directories), the
// compression, and the archive (picked from the working directory's archives for Add and
// Update, typed into the name field otherwise). Each menu has a " Definitions " box
// beside it.
#pragma once

#include "screen/input.h"

// options: the 8-byte option buffer holding "-a" on entry; name: the 10-byte name buffer.
// Runs in the current directory (the browsed one), over the browser's screen, which is as
// it was on return. Returns 0 when the archiver is to run with the buffers as they now
// stand: options the run's switch and the compression ("-u -ex", "-rp -es"), name the
// archive's base name (typed, or the picked archive's name up to its period, which is then
// among the chosen names, lists.h). Returns 1 when the user went back (Quit, leaving the
// archive list, an empty name) or a window could not be opened (after a notice); the
// buffers then hold nothing to use.
int zip_options(char *options, char *name, MouseHandle mouse);

// "No existing zip files in directory." / "Press any key to create new zip file."
void no_zip_notice();
