// Making the drive and directory of a browse path current: before an archiver runs
// and when the browser goes back to its start directory.
#include <cstring>

#include "browser/lists.h"
#include "platform/dos.h"

void change_to_path(const char *path)
{
    char work[128];
    size_t length = strlen(path);
    if (length < 2 || length >= sizeof work)
        return; // a path that does not fit is not cut: nothing changes
    memcpy(work, path, length + 1);

    // 'C:\WORK\*.ZIP' -> 'C:\WORK': the string ends at the backslash before the '*'.
    if (char *star = strchr(work, '*')) {
        if (star == work)
            return;
        star[-1] = 0;
    }
    if (work[1] != ':')
        return;
    if (work[2] == 0) { // 'C:' -> 'C:\'
        work[2] = '\\';
        work[3] = 0;
    }
    char letter = work[0];
    if (letter >= 'a' && letter <= 'z')
        letter = (char)(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return;
    // As on DOS, the results of both calls are not examined: what cannot be made
    // current stays as it was.
    dos_set_drive(letter - 'A');
    dos_chdir(work);
}
