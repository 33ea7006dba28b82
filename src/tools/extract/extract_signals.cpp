// Ctrl-C, SIGTERM, SIGHUP (or another signal of signals_cleanup.h) during extraction, or an
// exception that ends the program: the file being written (a new member, or the temporary file of a
// replacement) is removed, so no half-written file stays under a member's name (signals_cleanup.h).
// One slot per extraction thread, filled before the file's first byte and cleared once done.
#include "tools/extract/extract_pieces_private.h"
#include "tools/common/password_ask.h"
#include "tools/common/signals_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace
{

struct Pending {
    char name[256 + 1];
    int dir_fd;
    volatile sig_atomic_t set;
};

Pending pending[EXTRACT_THREADS];

void remove_pending()
{
    password_restore_terminal();
    for (Pending &p : pending)
        if (p.set)
            unlinkat(p.dir_fd, p.name, 0);
}

} // namespace

void extract_install_signal_handlers()
{
    cleanup_register(remove_pending);
    install_cleanup_signals();
}

void extract_pending(unsigned slot, int dir_fd, const char *name)
{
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
