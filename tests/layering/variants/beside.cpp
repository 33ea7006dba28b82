// Layering fixture, case beside: the bottom library includes one header.
#include "mid.h"

int low()
{
    return 1;
}
