// pkzip -v: the members of an archive with sizes, ratio, method, date, time and CRC,
// and a totals line; pauses after each screenful on a terminal.
#pragma once

// Lists the archive at path. Returns an exit code (TOOL_EXIT_BAD_ARCHIVE when it cannot
// be read).
int zip_view_archive(const char *path);
