// The archivers' signal set-up (see signals_cleanup.h).
#include "tools/common/signals_cleanup.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

void install_cleanup_signals(void (*handler)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
    // Past a file-size limit a write then fails with EFBIG, which is reported like a
    // full disk, instead of the signal ending the program with the file half-written.
    signal(SIGXFSZ, SIG_IGN);
}
