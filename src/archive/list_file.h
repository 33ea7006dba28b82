// The selection list file "KVTEMP.$$$": one 16-byte line (name blank-padded to 14,
// CR, LF) per marked entry, handed to the archivers as "@kvtemp.$$$".
//
// Kelva only ever works on a list file it created itself in the current operation: the
// file is made new (never an existing file, never through a link, mode 0600), and only
// that file is rewritten and removed. A file of that name that was already there belongs
// to the user (or to someone else) and is left alone; the operation then runs nothing.
#pragma once

#include "browser/lists.h"

constexpr int LIST_FILE_FAILED = -1; // could not be created or written
constexpr int LIST_FILE_TAKEN = -2;  // a file of that name was already there

// Creates "KVTEMP.$$$" new and empty in the current directory for this operation and
// guards it: until release_list_file, SIGINT, SIGTERM and SIGHUP remove it (if it is still
// the file created) before the handlers that were installed run. Returns 0, or
// LIST_FILE_TAKEN / LIST_FILE_FAILED with nothing created. Claiming while a claim is held
// returns 0 and keeps the claim.
int claim_list_file();

// True while a claim is held and the name still leads to the file created.
bool list_file_still_ours();

// Writes the marked entries (unmarking them) into the claimed file, claiming it first when
// no claim is held, and returns how many were written. LIST_FILE_TAKEN when the name was
// taken before the claim, LIST_FILE_FAILED when the file could not be created or written
// or is no longer the one created; then nothing is written through a failed handle, the
// marks stay, and the caller tells the user.
int write_list_file(FileList files, int count);

// Removes the claimed file if the name still leads to it, forgets the claim and puts the
// signal handlers back. Without a claim it does nothing (a file of that name stays).
void release_list_file();
