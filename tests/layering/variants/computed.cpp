// Layering fixture, case computed: an include through a macro.
#define HIGH "../high/high.h"
#include HIGH

int low()
{
    return 1;
}
