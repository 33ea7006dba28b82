// pkunzip.exe's own pieces: the -vb listing and choosing members by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/archivers.h"
#include "tools/reader/zipread.h"

// A number right-aligned in width characters; one too wide is shown in K, M, G or T
// (1024-based), so the columns after it never move.
std::string listing_number(uint64_t value, int width);

// The -vb listing of an archive on standard output (lines end in CR LF), laid out as
// contract/archivers.h says: header lines, a separator, one line per member with its DOS
// form from LISTING_NAME_COLUMN on, a second separator and a totals line. false when standard
// output could not be written (errno kept).
bool listing_print(const ZipArchive *archive, const char *archive_name);

// Whether a member is chosen by one of the patterns (names or DOS wildcards), each
// compared with the member's DOS form and its real name (or the form shown_name gives
// it), in full or its last part.
bool select_matches(const std::string &pattern, const std::string &real_name,
                    const std::string &dos_form);
