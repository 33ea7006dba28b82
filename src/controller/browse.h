// The browser controller: one operation from the drive prompt to the archiver and back.
#pragma once

#include "screen/input.h"

// operation: 'z' Zip, 'v' View, 'u' Unzip, 'x' Zip-to-EXE.
void browse(char operation, MouseHandle mouse);
