// Ctrl-C, SIGTERM or SIGHUP during extraction: the file being written (a new member,
// or the temporary file of a replacement) is removed, so no half-written file stays
// under a member's name; then the program ends by the same signal. One slot per
// extraction thread, filled before the file's first byte and cleared once it is done.
#include "tools/common/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

struct Pending {
    char name[256 + 1];
    int dir_fd;
    volatile sig_atomic_t set;
};

Pending pending[EXTRACT_THREADS];

void on_fatal_signal(int sig) {
    for (Pending &p : pending)
        if (p.set)
            unlinkat(p.dir_fd, p.name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void extract_install_signal_handlers() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
    // Past a file-size limit a write fails with EFBIG and is reported like a full disk.
    signal(SIGXFSZ, SIG_IGN);
}

void extract_pending(unsigned slot, int dir_fd, const char *name) {
    if (slot >= EXTRACT_THREADS)
        return;
    Pending &p = pending[slot];
    if (name == nullptr) {
        p.set = 0;
        return;
    }
    size_t length = strlen(name);
    if (length >= sizeof p.name)
        return; // the system refuses such names anyway
    p.set = 0;
    memcpy(p.name, name, length + 1);
    p.dir_fd = dir_fd;
    p.set = 1;
}
