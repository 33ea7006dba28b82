// The browser controller: one operation from the drive prompt to the archiver and back.
// (Returns at once until the panels are connected.)
#include "browser/browse.h"

void browse(char operation, MouseHandle mouse)
{
    (void)operation;
    (void)mouse;
}
