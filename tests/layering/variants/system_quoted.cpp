// Layering fixture, case system_quoted: the same header written in quotes.
#include "curses.h"

int low()
{
    return 1;
}
