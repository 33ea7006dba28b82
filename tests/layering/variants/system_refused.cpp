// Layering fixture, case system_refused: a system header that is not the bottom
// library's job.
#include <curses.h>

int low()
{
    return 1;
}
