// The zip options: the kind of run (create, add, update, include sub-directories), the
// compression, and the archive (picked from the working directory's archives for Add and
// Update, typed into the name field otherwise). Each menu has a " Definitions " box
// beside it.
#pragma once

#include "screen/input.h"

// options: the 8-byte option buffer holding "-a" on entry; name: the 10-byte name buffer.
// Returns 0 when the archiver is to run with the buffers as they now stand, 1 when the
// user went back (Quit, leaving the archive list, an empty name).
int zip_options(char *options, char *name, MouseHandle mouse);

// "No existing zip files in directory." / "Press any key to create new zip file."
void no_zip_notice();
