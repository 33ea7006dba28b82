// The unzip options: what to extract from the archive the user picked. The first menu
// offers all files, a selection, the stored directories or the way back; a selection
// lists the archive through the unzip tool into "kvtemp.$$$", reads the member names
// back, lets the user mark them in the file panel and writes the marked names
// to the same file.
#pragma once

#include "screen/input.h"

constexpr int UNZIP_ALL = 0;      // extract every member
constexpr int UNZIP_LISTED = 1;   // extract the names in "kvtemp.$$$"
constexpr int UNZIP_RESTORE = 2;  // extract and restore the stored directories
constexpr int UNZIP_NOTHING = 99; // run nothing; back to the main menu
// Nothing was run: the archive or its directory no longer leads to what was listed
// (chosen_unchanged, browser/lists.h), checked before the listing command runs.
constexpr int UNZIP_CHANGED = 98;

// tool_path: the unzip tool's full path; name: the archive's base name, passed on as it
// stands. Runs with the archive's directory current.
int unzip_options(const char *tool_path, const char *name, MouseHandle mouse);
