// The reader of the unzip tool's contents listing ("-vb" output in the list file): the
// line table and the member list the selective unzip offers for marking.
//
// Layout relied on: a text file; two separator lines, each starting with " ------ "; every
// line between them describes one member, whose name runs from column 47 to the line end
// (at most 14 characters, trailing blanks included). A '/' after the first character of a
// name means the member is stored under a directory.
#pragma once

#include "browser/lists.h"
#include "contract/archivers.h"

constexpr int LISTING_LINES = 450;     // line table capacity
constexpr int LISTING_LINE_SIZE = 150; // up to 149 characters with the line feed, and a NUL
constexpr int LISTING_NAME_MAX = 14;

enum ListingResult {
    LISTING_OK,              // members in the member list
    LISTING_HAS_DIRECTORY,   // a member is stored with a directory part
    LISTING_NOT_OPENED,      // the listing file cannot be opened
    LISTING_NO_END,          // it ends before its second separator line
    LISTING_EXTRA_SEPARATOR, // it holds more than two separator lines
    LISTING_SHORT_LINE,      // a member line has no name at column 47
    LISTING_LONG_NAME,      // a member name is longer than 14 characters (or reaches the mark byte)
    LISTING_NO_MEMBER,      // nothing between the separators
    LISTING_TOO_MANY_LINES, // more than 450 lines
    LISTING_TOO_MANY_MEMBERS, // more than 399 members
    LISTING_NO_MEMORY,        // the line table or an entry could not be allocated
};

struct Listing {
    char (*lines)[LISTING_LINE_SIZE]; // the line table
    int line_count;
    FileList members; // unmarked entries in listing order, null after the last
    int member_count;
};

// Reads the listing file into the listing (which must start zeroed). Always ends; on any
// result the caller releases the listing with free_listing.
ListingResult read_listing(const char *file_name, Listing *listing);
void free_listing(Listing *listing);

// The first line of the listing that holds more than blanks, as printable text without its
// line feed (what the tool said when it listed nothing); empty when there is none.
void listing_first_text(const Listing *listing, char *out, int size);

// One line that tells the user what was wrong with a listing (for results other than OK
// and HAS_DIRECTORY).
const char *listing_problem(ListingResult result);
