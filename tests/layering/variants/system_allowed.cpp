// Layering fixture, case system_allowed: a system header of the bottom library's list.
#include <sys/types.h>

int low()
{
    return sizeof(off_t) > 0 ? 1 : 0;
}
