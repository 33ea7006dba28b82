// The unzip options: what to extract from the archive the user picked. The first menu
// offers all files, a selection, the stored directories or the way back; a selection
// lists the archive through the unzip tool into "kvtemp.$$$", reads the member names
// back, lets the user mark them in the file panel and writes the marked names
// to the same file.
#pragma once

#include "screen/input.h"

// What the user chose.
enum class UnzipChoice {
    all,     // extract every member
    listed,  // extract the names written to the list file
    restore, // extract and restore the stored directories
    nothing, // run nothing; back to the main menu
    // Nothing was run: the archive or its directory no longer leads to what was listed
    // (chosen_unchanged, browser/lists.h), checked before the listing command runs.
    changed,
};

// tool_path: the unzip tool's full path; name: the archive's base name, passed on as it
// stands. Runs with the archive's directory current, over the browser's screen, which is
// as it was on return. For a selection it claims the list file (list_file.h): with listed
// the file holds the marked members' names; with any answer a claim made stays for the
// caller to release. Every failure (the list file taken or not written, the listing not
// run or not readable, no member marked) has been told in a notice and gives nothing.
UnzipChoice unzip_options(const char *tool_path, const char *name, MouseHandle mouse);
