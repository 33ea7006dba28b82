// The archive file under libzip: a zip source of our own over the archive on disk.
//
// libzip writes a changed archive through its source's write commands. This source
// writes the new archive into a temporary file beside the old one (".NAME.XXXXXX"),
// and on commit syncs it to disk, gives it the old archive's permissions, renames it
// over the old archive and syncs the directory. Until that rename the old archive is
// untouched. A rollback, a failed commit, or SIGINT/SIGTERM/SIGHUP (handlers installed
// here) remove the temporary file, so an error, a full disk or Ctrl-C leaves the old
// archive as it was and nothing else behind.
#pragma once

#include <zip.h>

#include <string>

// Opens (or prepares to create) the archive at path as a libzip source; nullptr with
// *error set on failure. The source belongs to the zip_t opened on it.
zip_source_t *archive_file_source(const char *path, zip_error_t *error);

// Installs the signal handlers that remove a half-written temporary file and then end
// the program by the same signal. Call once before writing.
void archive_file_install_signal_handlers();
