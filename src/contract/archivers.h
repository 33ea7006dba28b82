// What the front end and the archivers agree on: the list file's name and lines, the layout
// of pkunzip.exe's -vb listing, the switches Kelva sends, the length of a DOS path and the
// programs' file names. Both sides include this header and link kelva_contract; it holds
// constants and small constexpr functions only.
#pragma once

#include <cstddef>
#include <string_view>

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

// The list file's lines. Kelva writes one marked name a line: the name padded with blanks
// to LIST_NAME_WIDTH characters, then the DOS line end CR LF, so each line is 16 bytes; as
// in any DOS text file a DOS_TEXT_END byte ends the text. The archivers take from each
// line the name without the blanks and tabs around it and without the CR
// (list_file_line_name); a line left empty names nothing. Files written by hand with
// plain LF lines read the same.
constexpr int LIST_NAME_WIDTH = 14;
constexpr char DOS_TEXT_END = 0x1A;

// The name a list-file line holds (the line without its LF); empty when it holds none.
constexpr std::string_view list_file_line_name(std::string_view line)
{
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        begin++;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        end--;
    return line.substr(begin, end - begin);
}

// pkunzip.exe's -vb listing, which Kelva has written into the list file and reads back to
// offer the members for marking. Exactly two lines start with LISTING_SEPARATOR (no member
// line does: it starts with a number); every line between them describes one member, whose
// DOS name runs from LISTING_NAME_COLUMN (0-based) to the end of the line. A '/' in a name
// after its first character means the member is stored under a directory. Kelva reads a
// line of up to LISTING_LINE_MAX characters before its line end as one line, and offers a
// member whose name has at most LIST_NAME_WIDTH characters (a DOS 8.3 name has 12).
constexpr char LISTING_SEPARATOR[] = " ------ ";
constexpr int LISTING_NAME_COLUMN = 47;
constexpr int LISTING_LINE_MAX = 148;

constexpr bool listing_is_separator(std::string_view line)
{
    return line.starts_with(LISTING_SEPARATOR);
}

// The switches Kelva sends, each a letter after '-'. The first words of a command are
// switches; after END_OF_SWITCHES every word is a name, even one that begins with '-' (an
// archive called -t.zip). Kelva's commands:
//   pkzip.exe -a|-u -e<level> -- NAME @kvtemp.$$$     Zip: add or update the listed files
//   pkzip.exe -rp -e<level> -x*.$$$ -- NAME           Zip: the whole tree, paths kept
//   pkzip.exe -v -- NAME                              View
//   pkunzip.exe -vb -- NAME > kvtemp.$$$              the listing of a selective Unzip
//   pkunzip.exe -e|-d -- NAME [@kvtemp.$$$]           Unzip, into the current directory or
//                                                     with the stored directories
//   zip2exe.exe -- NAME                               Zip-to-EXE (the first word blank)
// (the switches a user may type beyond these are in each program's help).
constexpr char END_OF_SWITCHES[] = "--";
constexpr char PKZIP_ADD = 'a';              // add the files; members of the same name are replaced
constexpr char PKZIP_UPDATE = 'u';           // replace a member only with a newer file
constexpr char PKZIP_VIEW = 'v';             // list the members
constexpr char PKZIP_RECURSE = 'r';          // every file below the current directory
constexpr char PKZIP_KEEP_PATHS = 'p';       // with its path
constexpr char PKZIP_EXCLUDE = 'x';          // -x<DOS wildcard>: leave out the files it matches
constexpr char PKZIP_LEVEL = 'e';            // followed by one of the four levels:
constexpr char PKZIP_LEVEL_MAX = 'x';        // smallest archive, most time
constexpr char PKZIP_LEVEL_NORMAL = 'n';     // the default
constexpr char PKZIP_LEVEL_FAST = 'f';       // faster than the default
constexpr char PKZIP_LEVEL_SUPER_FAST = 's'; // biggest archive
constexpr char PKUNZIP_EXTRACT = 'e';        // extract into the current directory, no directories
constexpr char PKUNZIP_RESTORE = 'd';        // extract and restore the stored directories
constexpr char PKUNZIP_LISTING[] = "-vb";    // the listing above, on standard output

// One switch word: '-' and one or two letters ("-a", "-rp", "-ex").
struct SwitchWord {
    char text[4];
};
constexpr SwitchWord switch_word(char letter, char second = '\0')
{
    return {{'-', letter, second, '\0'}};
}

// Every temporary file of Kelva's has the list file's extension: -rp leaves them out with
// this switch.
constexpr char EXCLUDE_TEMP_FILES[] = "-x*.$$$";
static_assert(EXCLUDE_TEMP_FILES[1] == PKZIP_EXCLUDE);
static_assert(
    std::string_view(LIST_FILE_NAME).ends_with(std::string_view(EXCLUDE_TEMP_FILES).substr(3)));

// Kelva's own limit on a DOS path (drive, directories, file pattern): at most 66
// characters, for the start directory and every directory Kelva browses; a buffer of 67
// bytes holds one with its NUL. The DOS layer itself takes longer paths (its DOS_PATH_MAX,
// 128): this is the front end's rule, not the platform's.
constexpr int KELVA_PATH_MAX = 66;
constexpr int KELVA_PATH_SIZE = KELVA_PATH_MAX + 1;

// The programs, lying side by side in Kelva's start directory. A program's file name has
// at most 12 characters (8.3).
constexpr char KELVA_PROGRAM[] = "kelva.exe";
constexpr char PKZIP_PROGRAM[] = "pkzip.exe";
constexpr char PKUNZIP_PROGRAM[] = "pkunzip.exe";
constexpr char ZIP2EXE_PROGRAM[] = "zip2exe.exe";
constexpr int PROGRAM_NAME_MAX = 12;
