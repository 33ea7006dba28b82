// Messages and exit codes of the archivers (pkzip.exe, pkunzip.exe, zip2exe.exe).
//
// Every message goes to standard error, starts with the program's name and names the
// file or member concerned: "pkzip: notes.txt: Permission denied". The exit code tells
// the cause; the table is the same for all three programs and is documented in
// docs/archivers.md.
#pragma once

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
    // A program ended by SIGINT, SIGTERM or SIGHUP dies of that signal after cleaning up,
    // so a shell sees 128 + the signal number (130 for Ctrl-C).
};

// The name put in front of every message ("pkzip"); set once at start.
void messages_set_program(const char *name);
const char *messages_program();

// "pkzip: <text>\n" on standard error, printf-style.
void report_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// "pkzip: <path>: <strerror(err)>\n".
void report_errno(const char *path, int err);

// The more severe of two exit codes (0 < 1 < any failure; the first failure wins).
int exit_worse(int a, int b);
