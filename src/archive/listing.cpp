// The contents listing reader (see listing.h). Reading ends in every case: at the end
// of the file, at the 451st line, or once the member lines are known to be malformed.
#include "archive/listing.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

namespace
{

bool is_separator(const char *line)
{
    return strncmp(line, " ------ ", 8) == 0;
}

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
                return LISTING_OK;
            dos_text_skip(f);
            continue;
        }
        if (listing->line_count == LISTING_LINES)
            return LISTING_TOO_MANY_LINES;
        memcpy(listing->lines[listing->line_count++], buf, sizeof buf);
        if (is_separator(buf) && ++*separators > 2)
            return LISTING_EXTRA_SEPARATOR;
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
    listing->lines =
        static_cast<char(*)[LISTING_LINE_SIZE]>(calloc(LISTING_LINES, LISTING_LINE_SIZE));
    if (!listing->lines)
        return LISTING_NO_MEMORY;

    DosTextFile *f = dos_text_open(file_name);
    if (!f)
        return LISTING_NOT_OPENED;
    int separators = 0;
    ListingResult r = read_lines(f, listing, &separators);
    dos_text_close(f);
    if (r != LISTING_OK)
        return r;
    if (separators < 2)
        return LISTING_NO_END;

    int first = 0;
    while (!is_separator(listing->lines[first]))
        first++;
    int last = first + 1;
    while (!is_separator(listing->lines[last]))
        last++;

    // A member under a directory decides, whatever the other member lines hold.
    for (int i = first + 1; i < last; i++)
        if (has_directory(listing->lines[i]))
            return LISTING_HAS_DIRECTORY;

    if (last - first - 1 > LIST_MAX)
        return LISTING_TOO_MANY_MEMBERS;
    for (int i = first + 1; i < last; i++) {
        const char *line = listing->lines[i];
        int n = text_length(line);
        if (n <= LISTING_NAME_COLUMN)
            return LISTING_SHORT_LINE;
        int name_length = n - LISTING_NAME_COLUMN;
        // Byte 13 of an entry is its mark: a name must leave it blank.
        if (name_length > LISTING_NAME_MAX ||
            (name_length > MARK_BYTE && line[LISTING_NAME_COLUMN + MARK_BYTE] != ' '))
            return LISTING_LONG_NAME;
        FileEntry *e = static_cast<FileEntry *>(malloc(sizeof(FileEntry)));
        if (!e)
            return LISTING_NO_MEMORY;
        memset(e->text, ' ', 14);
        memcpy(e->text, line + LISTING_NAME_COLUMN, (size_t)name_length);
        e->text[14] = '\n';
        e->text[15] = '\0';
        listing->members[listing->member_count++] = e;
        listing->members[listing->member_count] = nullptr;
    }
    if (listing->member_count == 0)
        return LISTING_NO_MEMBER;
    return LISTING_OK;
}

void free_listing(Listing *listing)
{
    for (int i = 0; i < listing->member_count; i++) {
        free(listing->members[i]);
        listing->members[i] = nullptr;
    }
    listing->member_count = 0;
    free(listing->lines);
    listing->lines = nullptr;
    listing->line_count = 0;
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
    case LISTING_NOT_OPENED:
        return "The archive's listing cannot be read";
    case LISTING_NO_END:
    case LISTING_EXTRA_SEPARATOR:
    case LISTING_SHORT_LINE:
        return "The archive's listing is not readable";
    case LISTING_LONG_NAME:
        return "A member name is too long to select";
    case LISTING_NO_MEMBER:
        return "The archive holds no files";
    case LISTING_TOO_MANY_LINES:
    case LISTING_TOO_MANY_MEMBERS:
        return "Too many files to select from";
    case LISTING_NO_MEMORY:
        return "Not enough memory for the listing";
    default:
        return "";
    }
}
