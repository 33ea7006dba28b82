// Progress and paging for the archivers, on a terminal only.
//
// When standard output is a terminal the archivers show one line per member and, for a
// long member, a percentage that rewrites itself; long listings pause after each
// screenful. When output is redirected none of this appears: only the requested output
// (a listing) and the messages on standard error.
#pragma once

#include <cstdint>

// True when standard output is a terminal (decided once).
bool progress_is_terminal();

// printf-style line on standard output, only on a terminal; it replaces a percentage
// line left by progress_percent. The line is shown through shown_name (names_shown.h).
void progress_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// "  label  42%" rewritten in place (only when the percentage changes), on a terminal;
// the label shown through shown_name_cut, at most 60 bytes.
void progress_percent(const char *label, uint64_t done, uint64_t total);

// Ends a percentage line, if one is showing.
void progress_end_percent();

// Pauses a listing after each screenful when standard output and the keyboard are a
// terminal; otherwise it never pauses.
struct Pager {
    bool active;  // paging at all
    int rows;     // lines per screenful (terminal height)
    int printed;  // lines since the last pause
    bool stopped; // the user pressed q or Esc
};

void pager_init(Pager *pager);

// Call before each line of output. false when the user asked to stop.
bool pager_next_line(Pager *pager);
