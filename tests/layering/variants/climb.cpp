// Layering fixture, case climb: the bottom library includes one header.
#include "../high/high.h"

int low()
{
    return 1;
}
