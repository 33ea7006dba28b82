// The selection list file "KVTEMP.$$$" in the current directory: one line per marked
// entry of a file list, the entry's 14 bytes with the mark turned back into a blank,
// then CR LF (the text-mode line end), so every line is 16 bytes. The archivers read
// it as "@kvtemp.$$$".
#include "archive/list_file.h"

#include <cstring>

#include "platform/dos.h"

static const char LIST_FILE_NAME[] = "KVTEMP.$$$";

int write_list_file(FileList files, int count)
{
    // Created or truncated, never through a symbolic link; nothing is written when
    // that fails.
    DosTextFile *file = dos_text_create(LIST_FILE_NAME);
    if (file == nullptr)
        return LIST_FILE_FAILED;

    int written = 0;
    bool failed = false;
    for (int i = 0; i < count && !failed; i++) {
        if (files[i]->text[MARK_BYTE] != MARK)
            continue;
        char line[15];
        memcpy(line, files[i]->text, 15); // name, padding, mark, line feed
        line[MARK_BYTE] = ' ';
        if (dos_text_write(file, line, sizeof line) != 0)
            failed = true;
        else
            written++;
    }
    if (dos_text_close(file) != 0)
        failed = true;

    if (failed) {
        // A partial list must not reach an archiver: the file goes, the marks stay.
        dos_delete(LIST_FILE_NAME);
        return LIST_FILE_FAILED;
    }
    for (int i = 0; i < count; i++)
        if (files[i]->text[MARK_BYTE] == MARK)
            files[i]->text[MARK_BYTE] = ' ';
    return written;
}
