// Test stopping points: SIGSTOP once at the point named in KELVA_TEST_STOP_AT.
#include "tools/pkzip/zip_stop_point.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

void zip_stop_point(const char *name)
{
    static const char *wanted = getenv("KELVA_TEST_STOP_AT");
    static std::atomic<bool> stopped{false};
    if (!wanted || strcmp(wanted, name) != 0 || stopped.exchange(true))
        return;
    raise(SIGSTOP);
}
