// Named stopping points for tests that must change a file at an exact moment of
// pkzip's reading (no sleeps, no races): with KELVA_TEST_STOP_AT=<name> in the
// environment, the process stops itself with SIGSTOP the first time it reaches that
// point, and goes on when the test sends SIGCONT. Without the variable nothing happens.
#pragma once

// Points: "file-read" (a file held in memory was read whole, before its status is
// checked again), "piece-read" (the first piece of a streamed file was read).
void zip_stop_point(const char *name);
