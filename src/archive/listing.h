// The reader of the unzip tool's contents listing ("-vb" output in the list file): the
// line table and the member list the selective unzip offers for marking.
//
// The layout relied on is the listing's in contract/archivers.h: two separator lines; every
// line between them one member, whose name runs from LISTING_NAME_COLUMN to the line end
// (at most LIST_NAME_WIDTH characters, trailing blanks included).
#pragma once

#include <memory>

#include "browser/lists.h"
#include "contract/archivers.h"

constexpr int LISTING_LINES = 450;                      // line table capacity
constexpr int LISTING_LINE_SIZE = LISTING_LINE_MAX + 2; // a line, its line feed and a NUL
constexpr int LISTING_NAME_MAX = LIST_NAME_WIDTH;

enum class ListingResult {
    ok,               // members in the member list
    has_directory,    // a member is stored with a directory part
    not_opened,       // the listing file cannot be opened
    no_end,           // it ends before its second separator line
    extra_separator,  // it holds more than two separator lines
    short_line,       // a member line has no name at column 47
    long_name,        // a member name is longer than 14 characters (or reaches the mark byte)
    no_member,        // nothing between the separators
    too_many_lines,   // more than 450 lines
    too_many_members, // more than 399 members
    no_memory,        // the line table or the entries could not be allocated
};

// A read listing owns its line table and its members' entries; they go with it.
struct Listing {
    std::unique_ptr<char[][LISTING_LINE_SIZE]> lines; // the line table
    int line_count = 0;
    std::unique_ptr<FileEntry[]> entries; // the members' entries, in listing order
    FileList members = {};                // unmarked entries (in entries), null after the last
    int member_count = 0;
};

// Reads the listing file into the listing, which must be empty (as made, or after
// free_listing). Always ends; on any result what was read stays in the listing until it
// goes or free_listing empties it.
ListingResult read_listing(const char *file_name, Listing *listing);
// Releases what the listing holds and leaves it empty.
void free_listing(Listing *listing);

// The first line of the listing that holds more than blanks, as printable text without its
// line feed (what the tool said when it listed nothing); empty when there is none.
void listing_first_text(const Listing *listing, char *out, int size);

// One line that tells the user what was wrong with a listing (for results other than ok
// and has_directory).
const char *listing_problem(ListingResult result);
