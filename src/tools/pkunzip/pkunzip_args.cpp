// pkunzip.exe's command line read into its options (the words walked by args_next, as
// every archiver does). See pkunzip_args.h.
#include "tools/pkunzip/pkunzip_args.h"

#include "base/ascii.h"
#include "contract/archivers.h"
#include "tools/common/args_common.h"
#include "tools/common/messages_report.h"
#include "tools/common/password_ask.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

// Turns the command line into PkunzipOptions, or into an exit code when the program should stop at
// once. Words are handled strictly from left to right, so a later action switch replaces an
// earlier one, and help or a bad switch ends the reading where it stands. The options are filled
// in along the way, so they are complete only when no exit code is returned. The text below is
// what the help word prints.
const char HELP[] =
    "Usage: pkunzip [switches] NAME [@listfile | names | wildcards]\n"
    "Extracts, tests or lists the ZIP archive NAME (NAME.ZIP, found without regard to\n"
    "case, or NAME itself).\n"
    "\n"
    "  -e      extract into the current directory, no stored directories (default)\n"
    "  -d      extract and restore the stored directories\n"
    "  -t      test the members' integrity, and name those -d would refuse (nothing\n"
    "          is written)\n"
    "  -vb     list the members: sizes, method, date, time and DOS name (-v too)\n"
    "  -o      overwrite existing files without asking\n"
    "  --password-fd=N  the password of encrypted members: the first line read from\n"
    "          descriptor N (without it a terminal is asked when one is needed)\n"
    "  --      end of switches: the names after it may begin with '-'\n"
    "  -h      this help; --version the version\n"
    "\n"
    "Members are chosen by names or DOS wildcards, given here or one per line in a\n"
    "list file (@listfile), compared with their DOS names and their real names.\n"
    "Without -o an existing file is not replaced: on a terminal you are asked\n"
    "(yes, no, all, rename); otherwise it is skipped and reported.\n"
    "Nothing is ever written outside the current directory.\n"
    "\n"
    "Exit codes: 0 done; 1 some members skipped or names not found; 2 bad switch;\n"
    "3 archive or list file not found, or no member matched; 4 archive unreadable,\n"
    "truncated or corrupt; 5 a file could not be written; 6 CRC error, unsupported\n"
    "method, encrypted member, or a member refused as unsafe; 7 out of memory;\n"
    "8 internal error; 128+N ended by signal N (the file being written is removed).\n";

} // namespace

ArgsEnd pkunzip_parse_arguments(int argc, char **argv, PkunzipOptions *o)
{
    ArgsCursor cursor{argc, argv};
    ArgsWord kind;
    const char *arg;
    while (args_next(&cursor, &kind, &arg)) {
        // Help and version succeed even when no archive is named, since that is checked only after
        // the last word.
        if (kind == ArgsWord::help) {
            fputs(HELP, stdout);
            return TOOL_EXIT_OK;
        }
        if (kind == ArgsWord::version) {
            args_print_version("pkunzip.exe");
            return TOOL_EXIT_OK;
        }
        if (kind == ArgsWord::option) {
            // Negative means the switch was recognised but its number is bad, positive that it was
            // taken, and zero that the word is some other switch.
            int named = password_fd_switch(arg, &o->password_fd);
            if (named < 0) {
                report_error("%s: N must be a descriptor number (pkunzip -h)", arg);
                return TOOL_EXIT_USAGE;
            }
            if (named > 0)
                continue;
            // Compared as a whole word before the letters are looked at, because the loop below
            // knows no 'v': "-vo" is refused as unknown.
            if (strcasecmp(arg, PKUNZIP_LISTING) == 0 || strcasecmp(arg, "-v") == 0) {
                o->action = PkunzipAction::list;
                continue;
            }
            // Starts after the '-' and applies each letter in turn: "-eo" selects extraction and
            // then overwriting, while "-ed" ends with directories kept.
            for (const char *c = arg + 1; *c; c++) {
                switch (*c) {
                case PKUNZIP_EXTRACT:
                // ascii_upper has to be usable at compile time, as a case label must be a
                // constant.
                case ascii_upper(PKUNZIP_EXTRACT):
                    o->action = PkunzipAction::extract;
                    // Set explicitly, so that -e undoes an earlier -d.
                    o->keep_dirs = false;
                    break;
                case PKUNZIP_RESTORE:
                case ascii_upper(PKUNZIP_RESTORE):
                    o->action = PkunzipAction::extract;
                    o->keep_dirs = true;
                    break;
                case 't':
                case 'T':
                    o->action = PkunzipAction::test;
                    break;
                case 'o':
                case 'O':
                    o->overwrite = true;
                    break;
                default:
                    // Names the whole word, not just the letter that failed.
                    report_error("unknown switch %s (pkunzip -h lists them)", arg);
                    return TOOL_EXIT_USAGE;
                }
            }
            continue;
        }
        // The first name is the archive even if it begins with '@'. After it, "@FILE" is a list
        // file stored without its '@', and a lone "@" counts as a pattern.
        if (o->archive == nullptr)
            o->archive = arg;
        else if (arg[0] == '@' && arg[1] != '\0')
            o->list_files.push_back(arg + 1);
        else
            o->patterns.push_back(arg);
    }
    // Only now is it certain that no name was given, as switches may come before or after it.
    if (o->archive == nullptr) {
        report_error("no archive named (pkunzip -h for help)");
        return TOOL_EXIT_USAGE;
    }
    return std::nullopt;
}
