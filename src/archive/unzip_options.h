// The unzip options: what to extract from the archive the user picked. The first menu
// offers all files, a selection, the stored directories or the way back; a selection
// lists the archive through the unzip tool into "kvtemp.$$$", reads the member names
// back, lets the user mark them in the file panel and writes the marked names
// to the same file.
#pragma once

#include "archive/request.h"
#include "screen/input.h"

// tool_path: the unzip tool's full path; request: the Unzip, whose archive name is passed
// on as it stands and whose chosen entries are checked before the listing runs. Runs with
// the archive's directory current, over the browser's screen, which is as it was on
// return. For a selection it claims the list file (list_file.h): with listed the file
// holds the marked members' names; with any answer a claim made stays for the caller to
// release. Every failure (the list file taken or not written, the listing not run or not
// readable, no member marked) has been told in a notice and gives nothing.
UnzipChoice unzip_options(const char *tool_path, const OperationRequest &request,
                          MouseHandle mouse);
