// Messages and exit codes of the archivers (pkzip.exe, pkunzip.exe, zip2exe.exe).
//
// Every message goes to standard error, starts with the program's name and names the
// file or member concerned: "pkzip: notes.txt: Permission denied". The exit code tells
// the cause; the table is the same for all three programs and is documented in
// docs/archivers.md.
#pragma once

#include <cstddef>
#include <string>

enum ToolExit {
    TOOL_EXIT_OK = 0,          // everything done
    TOOL_EXIT_WARNING = 1,     // done, but some files or members were skipped (each reported)
    TOOL_EXIT_USAGE = 2,       // bad switch or missing argument
    TOOL_EXIT_NOT_FOUND = 3,   // archive or list file not found, or nothing matched
    TOOL_EXIT_BAD_ARCHIVE = 4, // not a ZIP archive, truncated or corrupt
    TOOL_EXIT_WRITE = 5,       // could not write (full disk, no permission): nothing changed
    TOOL_EXIT_DATA = 6,        // CRC mismatch, unsupported method, encrypted member
    TOOL_EXIT_MEMORY = 7,      // out of memory
    TOOL_EXIT_INTERNAL = 8,    // a library failed in an unexpected way
    // A program ended by a signal (SIGINT, SIGTERM, SIGHUP, ...: signals_cleanup.h) dies
    // of that signal after cleaning up, so a shell sees 128 + the signal number (130 for
    // Ctrl-C).
};

// The name put in front of every message ("pkzip"); set once at start.
void messages_set_program(const char *name);
const char *messages_program();

// Names in messages are shown through shown_name (names_shown.h) and cut in the
// middle to at most MESSAGE_NAME_MAX bytes, so the reason after them always shows.
constexpr size_t MESSAGE_NAME_MAX = 512;
// A whole message longer than this (names passed in raw) keeps its start and its end.
constexpr size_t MESSAGE_MAX = 2048;

// "pkzip: <text>\n" on standard error, printf-style, in one write. The text passes
// the name filter (control characters escaped), so no argument reaches the terminal raw.
void report_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// "pkzip: <name>: <reason>\n", the reason printf-style; the name shown and cut as above.
void report_name(const std::string &name, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// "pkzip: <path>: <strerror(err)>\n", the path shown and cut as above.
void report_errno(const char *path, int err);

// How severe an exit code is: 0 success, 1 a warning (TOOL_EXIT_WARNING), 2 any failure.
int exit_rank(int code);
// The more severe of two exit codes (by exit_rank; of two failures the first wins).
int exit_worse(int a, int b);
