// What the front end and the archivers agree on: the list file's name, the column of the
// member names in pkunzip.exe's -vb listing, the length of a DOS path, and the programs'
// file names. Both sides include this header; nothing here is code, only constants.
#pragma once

// The list file: Kelva writes the names the user marked into it (one a line) and hands it
// to the archivers as "@" followed by this name; a selective Unzip also lets pkunzip.exe
// list the archive into it. The DOS layer and the archivers look a name up in any case:
// this spelling is the file created on disk and the notices' text, and the command lines
// (" @kvtemp.$$$", "> kvtemp.$$$") spell the same name in lower case.
constexpr char LIST_FILE_NAME[] = "KVTEMP.$$$";

struct ListFileSpelling {
    char text[sizeof LIST_FILE_NAME];
};
constexpr ListFileSpelling list_file_in_lower_case()
{
    ListFileSpelling lower = {};
    for (unsigned i = 0; i < sizeof LIST_FILE_NAME; i++) {
        char c = LIST_FILE_NAME[i];
        lower.text[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return lower;
}
inline constexpr ListFileSpelling LIST_FILE_IN_COMMANDS = list_file_in_lower_case();

// In pkunzip.exe's -vb listing every member line holds the member's DOS name from this
// column (0-based) to the end of the line.
constexpr int LISTING_NAME_COLUMN = 47;

// A DOS path (drive, directories, file pattern) of at most 66 characters: the start
// directory and every directory Kelva browses; a buffer of 67 bytes holds one with its NUL.
constexpr int DOS_PATH_MAX = 66;
constexpr int DOS_PATH_SIZE = DOS_PATH_MAX + 1;

// The programs, lying side by side in Kelva's start directory. A program's file name has
// at most 12 characters (8.3).
constexpr char KELVA_PROGRAM[] = "kelva.exe";
constexpr char PKZIP_PROGRAM[] = "pkzip.exe";
constexpr char PKUNZIP_PROGRAM[] = "pkunzip.exe";
constexpr char ZIP2EXE_PROGRAM[] = "zip2exe.exe";
constexpr int PROGRAM_NAME_MAX = 12;
