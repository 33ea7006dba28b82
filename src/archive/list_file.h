// The selection list file "KVTEMP.$$$": one 16-byte line (name blank-padded to 14,
// CR, LF) per marked entry, handed to the archivers as "@kvtemp.$$$".
#pragma once

#include "browser/lists.h"

// Writes the marked entries (unmarking them) and returns how many were written, or
// LIST_FILE_FAILED when the file could not be created or written; then nothing is
// written through a failed handle and the caller tells the user.
constexpr int LIST_FILE_FAILED = -1;
int write_list_file(FileList files, int count);
