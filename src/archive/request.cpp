// The request's switches and the picked archive's name (see request.h).
#include "archive/request.h"

#include <cstdint>

#include "contract/archivers.h"

std::string zip_switches(const ZipChoices &choices)
{
    SwitchWord run = switch_word(PKZIP_ADD);
    switch (choices.run) {
    case ZipRun::create:
    case ZipRun::add:
        break;
    case ZipRun::update:
        run = switch_word(PKZIP_UPDATE);
        break;
    case ZipRun::include:
        // Both letters go into one switch word, "-rp", which replaces the add switch instead of
        // joining it.
        run = switch_word(PKZIP_RECURSE, PKZIP_KEEP_PATHS);
        break;
    }
    char level = PKZIP_LEVEL_NORMAL;
    switch (choices.level) {
    case ZipLevel::max:
        level = PKZIP_LEVEL_MAX;
        break;
    case ZipLevel::normal:
        break;
    case ZipLevel::fast:
        level = PKZIP_LEVEL_FAST;
        break;
    case ZipLevel::super_fast:
        level = PKZIP_LEVEL_SUPER_FAST;
        break;
    }
    // The level is written even when it is normal, so the default choices give "-a -en".
    return std::string(run.text) + " " + switch_word(PKZIP_LEVEL, level).text;
}

std::string picked_name(FileList files, int count)
{
    for (int i = 0; i < count; i++) {
        const char *text = files[i]->text;
        // Both sides are cast so that a byte above 127 compares equal whether or not plain char is
        // signed.
        if ((uint8_t)text[MARK_BYTE] != (uint8_t)MARK)
            continue;
        // "BACKUP.ZIP" stops at the period with n = 6; a name with neither period nor blank stops
        // at 8.
        int n = 0;
        while (n < 8 && text[n] != '.' && text[n] != ' ')
            n++;
        return std::string(text, n);
    }
    return "";
}
