// Helpers shared by the fuzz targets: a check that stops the run with a message (a
// finding) when an invariant does not hold, a private scratch directory made once per
// process, a quiet standard output, and libFuzzer's signal handlers kept.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts with a message: the fuzzer records the input as a finding, the replay test fails.
#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "fuzz invariant broken: %s (%s:%d)\n", what, __FILE__, __LINE__);      \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

// A fresh directory under $TMPDIR (or /tmp) for this process, made on first use and
// made current; removed at exit.
const std::string &fuzz_scratch_dir();

// Standard output to /dev/null for the rest of the run: what the code under test prints
// (listings, help texts, progress) is no finding and would slow the fuzzer.
void fuzz_quiet_stdout();

// Removes everything below dir (not dir itself); no symbolic link is followed.
void fuzz_empty_dir(const std::string &dir);

// The signals libFuzzer handles itself: SIGALRM drives its timeouts, SIGINT, SIGTERM,
// SIGUSR1 and SIGUSR2 end a run with its statistics, SIGXFSZ is reported as a finding. A
// target leaves their handlers as it found them (the replay checks it): one taken over
// ends the fuzzing run at the first timer tick.
inline constexpr int FUZZER_SIGNALS[] = {SIGALRM, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

// Calls install (code under test that takes over signals once, the first time it runs)
// and then puts the handlers of FUZZER_SIGNALS back as they were before.
void fuzz_keep_fuzzer_signals(void (*install)());
