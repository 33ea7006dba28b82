// Pause points: stop at a named place when KELVA_PAUSE_AT asks for it (see the header).
#include "tools/common/pause_point.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

void pause_point(const char *name)
{
    static const char *const wanted = getenv("KELVA_PAUSE_AT");
    static std::atomic<bool> stopped{false};
    if (wanted == nullptr || strcmp(wanted, name) != 0 || stopped.exchange(true))
        return;
    raise(SIGSTOP);
}
