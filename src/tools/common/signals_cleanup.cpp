// The archivers' clean-up on signals and escaping exceptions (see signals_cleanup.h).
#include "tools/common/signals_cleanup.h"

#include "tools/common/messages_report.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace
{

constexpr int CLEANUPS = 4;
// Shared by normal code and the signal handler, which can interrupt at any instruction. Slots
// below cleanup_count are filled and never change again, so cleanup_run needs no lock.
void (*volatile cleanups[CLEANUPS])();
std::atomic<int> cleanup_count{0};
std::atomic<bool> installed{false};

// The signals whose default action ends the program and that come from outside it (a
// user, a shell, a limit, a closed pipe), not from a fault of its own.
constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGXCPU,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2};

// The signal is blocked while its handler runs, so the raised one stays pending and ends the
// program, by the default action, once this returns.
void on_fatal_signal(int sig)
{
    cleanup_run();
    signal(sig, SIG_DFL);
    raise(sig);
}

void say(const char *text)
{
    const char *program = messages_program();
    ssize_t ignored = write(STDERR_FILENO, program, strlen(program));
    ignored = write(STDERR_FILENO, ": ", 2);
    ignored = write(STDERR_FILENO, text, strlen(text));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
}

// What the exception being handled means, as an exit code and a message that needs
// no memory.
int code_of_current_exception(const char **text)
{
    try {
        // Rethrows the current exception to sort it by type. It must be called while one is being
        // handled; with none, throw would itself call std::terminate.
        throw;
    } catch (const std::bad_alloc &) {
        *text = "out of memory";
        return TOOL_EXIT_MEMORY;
    } catch (const std::system_error &e) {
        if (e.code() == std::errc::resource_unavailable_try_again ||
            e.code() == std::errc::not_enough_memory) {
            *text = "out of memory (no thread could be started)";
            return TOOL_EXIT_MEMORY;
        }
        *text = "internal error (a system call failed unexpectedly)";
        return TOOL_EXIT_INTERNAL;
    } catch (...) {
        *text = "internal error (unexpected exception)";
        return TOOL_EXIT_INTERNAL;
    }
}

[[noreturn]] void on_terminate()
{
    cleanup_run();
    const char *text = "internal error (terminated)";
    int code = TOOL_EXIT_INTERNAL;
    if (std::current_exception())
        code = code_of_current_exception(&text);
    say(text);
    // Ends at once, without static destructors or atexit functions, which other threads might
    // still depend on.
    _exit(code);
}

} // namespace

void cleanup_register(void (*remove_partial)())
{
    for (int i = 0; i < cleanup_count.load(); i++) {
        if (cleanups[i] == remove_partial)
            return;
    }
    int at = cleanup_count.load();
    if (at >= CLEANUPS)
        return;
    cleanups[at] = remove_partial;
    // Stored after the slot is filled: a signal between the two lines sees the old count and
    // misses the new clean-up, but never calls an empty slot.
    cleanup_count.store(at + 1);
}

void cleanup_signals_add(sigset_t *set)
{
    for (int sig : ENDING_SIGNALS)
        sigaddset(set, sig);
}

// The table is not emptied, and SIGTERM can interrupt the handler of SIGINT, so a clean-up may be
// called again and has to stand that.
void cleanup_run()
{
    int count = cleanup_count.load();
    for (int i = 0; i < count; i++) {
        if (cleanups[i])
            cleanups[i]();
    }
}

void install_cleanup_signals()
{
    if (installed.exchange(true))
        return;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fatal_signal;
    // While one runs the clean-ups, the others wait: it ends the program.
    sigemptyset(&sa.sa_mask);
    cleanup_signals_add(&sa.sa_mask);
    for (int sig : ENDING_SIGNALS) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(on_terminate);
}

int cleanup_guard_main(int (*body)(int, char **), int argc, char **argv)
{
    // Handlers first: an exception on another thread ends in std::terminate.
    std::set_terminate(on_terminate);
    try {
        return body(argc, argv);
    } catch (...) {
        // The stack of body is already unwound here, so its destructors have run before the
        // clean-ups do.
        cleanup_run();
        const char *text = "";
        int code = code_of_current_exception(&text);
        say(text);
        return code;
    }
}
