// pkzip -v: the members of an archive with sizes, ratio, method, date, time and CRC,
// and a totals line; pauses after each screenful on a terminal.
#pragma once

// Lists the archive at path, read and judged as pkunzip's listing reads it. Returns an
// exit code: TOOL_EXIT_BAD_ARCHIVE when it cannot be read, TOOL_EXIT_WARNING when it was
// read with a workaround (both told on standard error), TOOL_EXIT_WRITE when standard
// output could not be written.
int pkzip_view_archive(const char *path);
