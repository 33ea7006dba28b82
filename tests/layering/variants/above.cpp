// Layering fixture, case above: the bottom library includes one header.
#include "high/high.h"

int low()
{
    return 1;
}
