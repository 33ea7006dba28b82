// Layering fixture, case ok: the bottom library includes one header.
#include "low/low.h"

int low()
{
    return 1;
}
