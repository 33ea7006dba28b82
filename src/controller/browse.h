// The browser controller: one operation from the drive prompt to the archiver and back.
#pragma once

#include "browser/operation.h"
#include "screen/input.h"

// Runs one operation from the drive prompt to the archiver and back: over the main menu's
// screen, which is as it was on return. Returns when the operation ran (or was given up
// after a notice) or when the user went back to the menu from the drive prompt or a panel.
// Whatever happened, the list file this operation created is gone and the start directory
// is current again; a notice has told the user of every failure (a window that could not
// be opened, a directory that changed before the archiver ran). mouse may be nullptr.
void browse(Operation operation, MouseHandle mouse);
