// The zip options: the kind of run (create, add, update, include sub-directories), the
// compression, and the archive (picked from the working directory's archives for Add and
// Update, typed into the name field otherwise). Each menu has a " Definitions " box
// beside it.
#pragma once

#include "archive/request.h"
#include "screen/input.h"

// Runs in the current directory (the browsed one), over the browser's screen, which is as
// it was on return. Returns 0 when the archiver is to run with the request as it now
// stands: its zip choices made (an Update or Add with no archive in the directory is a
// create: "-a"), its archive name typed, or picked (the picked archive's name up to its
// period; the archive is then among the request's chosen entries). Returns 1 when the user
// went back (Quit, leaving the archive list, an empty name) or a window could not be
// opened (after a notice); the request's zip choices and name are then not to be used.
int zip_options(OperationRequest *request, MouseHandle mouse);

// "No existing zip files in directory." / "Press any key to create new zip file."
void no_zip_notice();
