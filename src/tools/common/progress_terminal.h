// Progress and paging for the archivers, on a terminal only.
//
// When standard output is a terminal the archivers show one line per member and, for a
// long member, a percentage that rewrites itself; long listings pause after each
// screenful. When output is redirected none of this appears: only the requested output
// (a listing) and the messages on standard error.
#pragma once

#include <cstdint>
#include <string_view>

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
// terminal; otherwise it never pauses. A screenful is counted in the terminal's rows: a
// line wider than the terminal takes as many rows as it wraps into.
struct Pager {
    bool active;  // paging at all
    int rows;     // rows per screenful (terminal height)
    int columns;  // terminal width (80 when the terminal does not say)
    int printed;  // rows used since the last pause
    bool stopped; // the user pressed q or Esc
};

void pager_init(Pager *pager);

// Call before each line of output, with the line as it will be shown (UTF-8, no line
// end, nothing a terminal would obey). When the line would push the first row of this
// screenful out of sight it pauses first (unless the screenful is empty: a line taller
// than the screen goes out whole). false when the user asked to stop.
// Stopped and continued during a pause (Ctrl-Z, then fg), it asks again, the echo off.
bool pager_next_line(Pager *pager, std::string_view line);

// The terminal rows a line takes at this width: 1 for an empty line; a character goes on
// at the next row when it does not fit on this one (a wide one takes two columns, a
// combining one none); a line that ends at the last column takes no further row.
int pager_rows_of(std::string_view line, int columns);
