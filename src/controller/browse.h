// The browser controller: one operation from the drive prompt to the archiver and back.
#pragma once

#include "browser/operation.h"
#include "screen/input.h"

void browse(Operation operation, MouseHandle mouse);
