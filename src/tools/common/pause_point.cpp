// Pause points: stop at a named place when KELVA_PAUSE_AT asks for it (see the header).
#include "tools/common/pause_point.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

static const char *wanted_point()
{
    static const char *const wanted = getenv("KELVA_PAUSE_AT");
    return wanted;
}

bool pause_point_armed(const char *name)
{
    const char *wanted = wanted_point();
    return wanted != nullptr && strcmp(wanted, name) == 0;
}

void pause_point(const char *name)
{
    const char *wanted = wanted_point();
    static std::atomic<bool> stopped{false};
    if (wanted == nullptr || strcmp(wanted, name) != 0 || stopped.exchange(true))
        return;
    raise(SIGSTOP);
}
