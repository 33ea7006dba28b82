// Reading a list file ("@kvtemp.$$$"): the names the archivers work on, one a line.
//
// The lines are as contract/archivers.h says (list_file_line_name): the blanks and tabs
// around a name and the CR are dropped, so "  NOTES.TXT" names NOTES.TXT; blank lines are
// skipped, and a 0x1A byte ends the file (DOS text mode). Users may write plain LF lines.
#pragma once

#include <string>
#include <vector>

// Reads the names of the list file at path. false (errno set) when the file cannot be
// opened or read; a line longer than 4096 bytes also fails (errno EINVAL).
bool listfile_read(const char *path, std::vector<std::string> *names);

// Reads the list file a command line names ("@NAME", given here without the '@'): NAME
// itself when it is a regular file, else, for a NAME without '/', the entry of the
// current directory whose DOS name NAME is ("kvtemp.$$$" finds KVTEMP.$$$, as Kelva
// writes it). false (errno set) as listfile_read.
bool listfile_read_named(const std::string &name, std::vector<std::string> *names);

// The same rules over text already in memory.
void listfile_parse(const char *text, size_t length, std::vector<std::string> *names);
