// The archive file under libzip: a zip source of our own over the archive on disk.
//
// libzip writes a changed archive through its source's write commands. This source
// writes the new archive through atomic_file.h: a temporary file beside the old one
// (".NAME.XXXXXX"), on commit synced, given the old archive's permissions, renamed over
// the old archive, and the directory synced. Until that rename the old archive is
// untouched. A rollback, a failed commit, SIGINT/SIGTERM/SIGHUP or an exception that
// ends the program remove the temporary file, so an error, a full disk, Ctrl-C or
// running out of memory leaves the old archive as it was and nothing else behind.
#pragma once

#include <zip.h>

#include <string>

// Opens (or prepares to create) the archive at path as a libzip source; nullptr with
// *error set on failure. The source belongs to the zip_t opened on it.
zip_source_t *archive_file_source(const char *path, zip_error_t *error);

// Installs the signal handlers that remove a half-written temporary file and then end
// the program by the same signal. Call once before writing.
void archive_file_install_signal_handlers();
