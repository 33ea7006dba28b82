// The contents listing reader (see listing.h). Reading ends in every case: at the end
// of the file, at the 451st line, or once the member lines are known to be malformed.
#include "archive/listing.h"

#include <cstring>
#include <new>
#include <string>

#include "base/dos_cp437.h"
#include "platform/dos.h"

namespace
{

// Length of a table line without its line feed.
int text_length(const char *line)
{
    int n = (int)strlen(line);
    if (n > 0 && line[n - 1] == '\n')
        n--;
    return n;
}

// Reads the file into the line table; counts separators.
ListingResult read_lines(DosTextFile *f, Listing *listing, int *separators)
{
    char buf[LISTING_LINE_SIZE];
    for (;;) {
        if (!dos_text_gets(buf, sizeof buf, f)) {
            // A read that fails on an end-of-file mark (0x1A) is stepped over; the real end
            // of the file ends the reading whatever has been seen.
            if (*separators >= 2 || dos_text_eof(f))
                return ListingResult::ok;
            dos_text_skip(f);
            continue;
        }
        if (listing->line_count == LISTING_LINES)
            return ListingResult::too_many_lines;
        memcpy(listing->lines[listing->line_count++], buf, sizeof buf);
        if (listing_is_separator(buf) && ++*separators > 2)
            return ListingResult::extra_separator;
    }
}

bool has_directory(const char *line)
{
    int n = text_length(line);
    for (int i = LISTING_NAME_COLUMN + 1; i < n; i++)
        if (line[i] == '/')
            return true;
    return false;
}

} // namespace

ListingResult read_listing(const char *file_name, Listing *listing)
{
    listing->lines.reset(new (std::nothrow) char[LISTING_LINES][LISTING_LINE_SIZE]());
    if (!listing->lines)
        return ListingResult::no_memory;

    DosTextFile *f = dos_text_open(file_name);
    if (!f)
        return ListingResult::not_opened;
    int separators = 0;
    ListingResult r = read_lines(f, listing, &separators);
    dos_text_close(f);
    if (r != ListingResult::ok)
        return r;
    if (separators < 2)
        return ListingResult::no_end;

    int first = 0;
    while (!listing_is_separator(listing->lines[first]))
        first++;
    int last = first + 1;
    while (!listing_is_separator(listing->lines[last]))
        last++;

    // A member under a directory decides, whatever the other member lines hold.
    for (int i = first + 1; i < last; i++)
        if (has_directory(listing->lines[i]))
            return ListingResult::has_directory;

    if (last - first - 1 > LIST_MAX)
        return ListingResult::too_many_members;
    listing->entries.reset(new (std::nothrow) FileEntry[last - first - 1]);
    if (!listing->entries)
        return ListingResult::no_memory;
    for (int i = first + 1; i < last; i++) {
        const char *line = listing->lines[i];
        int n = text_length(line);
        if (n <= LISTING_NAME_COLUMN)
            return ListingResult::short_line;
        // The listing prints DOS names in UTF-8; the file panel and the list file hold
        // them in code page 437, as every DOS name (GEMÜSE~1.TXT with the byte 0x9A).
        std::string name = dos_cp437_key(
            std::string_view(line + LISTING_NAME_COLUMN, size_t(n - LISTING_NAME_COLUMN)));
        int name_length = (int)name.size();
        // Byte 13 of an entry is its mark: a name must leave it blank.
        if (name_length > LISTING_NAME_MAX || (name_length > MARK_BYTE && name[MARK_BYTE] != ' '))
            return ListingResult::long_name;
        FileEntry *e = &listing->entries[listing->member_count];
        memset(e->text, ' ', 14);
        memcpy(e->text, name.data(), (size_t)name_length);
        e->text[14] = '\n';
        e->text[15] = '\0';
        listing->members[listing->member_count++] = e;
        listing->members[listing->member_count] = nullptr;
    }
    if (listing->member_count == 0)
        return ListingResult::no_member;
    return ListingResult::ok;
}

void free_listing(Listing *listing)
{
    *listing = Listing{};
}

void listing_first_text(const Listing *listing, char *out, int size)
{
    out[0] = '\0';
    for (int i = 0; i < listing->line_count; i++) {
        const char *line = listing->lines[i];
        int n = text_length(line);
        int start = 0;
        while (start < n && line[start] == ' ')
            start++;
        if (start == n)
            continue;
        int k = 0;
        for (int j = start; j < n && k < size - 1; j++) {
            unsigned char c = (unsigned char)line[j];
            out[k++] = c < 0x20 || c == 0x7F ? ' ' : (char)c;
        }
        out[k] = '\0';
        return;
    }
}

const char *listing_problem(ListingResult result)
{
    switch (result) {
    case ListingResult::not_opened:
        return "The archive's listing cannot be read";
    case ListingResult::no_end:
    case ListingResult::extra_separator:
    case ListingResult::short_line:
        return "The archive's listing is not readable";
    case ListingResult::long_name:
        return "A member name is too long to select";
    case ListingResult::no_member:
        return "The archive holds no files";
    case ListingResult::too_many_lines:
    case ListingResult::too_many_members:
        return "Too many files to select from";
    case ListingResult::no_memory:
        return "Not enough memory for the listing";
    default:
        return "";
    }
}
