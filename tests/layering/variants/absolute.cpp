// Layering fixture, case absolute: the bottom library includes one header.
#include "@SOURCE@/src/high/high.h"

int low()
{
    return 1;
}
