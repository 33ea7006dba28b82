// The archivers' signal set-up: Ctrl-C, SIGTERM and SIGHUP run a clean-up handler (which
// removes a half-written file, then ends the program by the same signal), and a file-size
// limit makes a write fail with EFBIG instead of killing the program mid-write.
#pragma once

// handler must be async-signal-safe and end with signal(sig, SIG_DFL); raise(sig).
void install_cleanup_signals(void (*handler)(int));
