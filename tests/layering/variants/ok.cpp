// Layering fixture, case ok: the bottom library includes its header and its own private one.
#include "low/low.h"
#include "low/low_private.h"

int low()
{
    return LOW_ONE;
}
