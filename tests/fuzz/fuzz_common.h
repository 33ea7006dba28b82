// Helpers shared by the fuzz targets: a private scratch directory made once per
// process, and a check that stops the run with a message (a finding) when an
// invariant does not hold.
#pragma once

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

// Removes everything below dir (not dir itself); no symbolic link is followed.
void fuzz_empty_dir(const std::string &dir);
