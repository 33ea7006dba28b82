// How the archivers end when something stops them half-way, with nothing left behind.
//
// Each program registers the clean-ups that remove what it is writing (a temporary
// archive, a member being extracted). They run:
//  - on every signal from outside that would end the program (SIGINT, SIGTERM, SIGHUP,
//    SIGQUIT, SIGPIPE, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2), after
//    which the program ends by the same signal (so a shell sees 128 + N);
//  - when an exception leaves main (cleanup_guard_main) or leaves a thread, or a
//    noexcept function (the std::terminate handler): the program then ends with exit
//    code 7 for memory (std::bad_alloc, or no memory or threads left to start a thread)
//    and 8 for anything else, after one message on standard error.
// SIGXFSZ is ignored, so a file-size limit makes a write fail with EFBIG (reported like
// a full disk) instead of killing the program mid-write.
#pragma once

#include <csignal>

// Adds an async-signal-safe clean-up (at most 4; later ones are ignored). Call before
// install_cleanup_signals or at any time after.
void cleanup_register(void (*remove_partial)());

// Installs the signal handlers and the terminate handler (once; later calls do
// nothing). A signal ignored by whoever started the program (nohup) stays ignored.
void install_cleanup_signals();

// Adds to *set the signals that run the clean-ups, for a step that one of them must not
// cut in two (block them around it).
void cleanup_signals_add(sigset_t *set);

// Runs every registered clean-up now (async-signal-safe).
void cleanup_run();

// Runs body(argc, argv) and returns its exit code; an exception that leaves it runs
// the clean-ups and gives 7 or 8 as above.
int cleanup_guard_main(int (*body)(int, char **), int argc, char **argv);
