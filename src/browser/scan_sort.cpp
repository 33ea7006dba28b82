// Ordering a file list: the 16-byte records compared as strings by unsigned bytes
// (blank-padded name, mark byte, newline), sorted in one fixed scratch area sized
// to a list's slots, so the sort allocates nothing.
#include <cstdlib>
#include <cstring>

#include "browser/lists.h"

static int compare_records(const void *a, const void *b)
{
    return strcmp((const char *)a, (const char *)b); // compares as unsigned char
}

void sort_names(FileList files, int count)
{
    if (count < 2)
        return;
    if (count > LIST_MAX)
        count = LIST_MAX;
    char scratch[LIST_SLOTS][16];
    for (int i = 0; i < count; i++)
        memcpy(scratch[i], files[i]->text, 16);
    qsort(scratch, count, 16, compare_records);
    for (int i = 0; i < count; i++)
        memcpy(files[i]->text, scratch[i], 16);
}
