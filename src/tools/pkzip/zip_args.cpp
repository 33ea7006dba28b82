// pkzip.exe's command line read into a ZipCommand (the words walked by args_next, as
// every archiver does). See zip_args.h.
#include "tools/pkzip/zip_args.h"

#include "contract/archivers.h"
#include "tools/common/args_common.h"
#include "tools/common/messages_report.h"
#include "tools/common/password_ask.h"

#include <cstdio>
#include <cstring>

namespace
{

// Turns the argument words into a filled ZipCommand, or into an exit code that ends the program.
// Words come one at a time from a cursor: names are stored by position, long switches are compared
// whole, and what remains is read letter by letter as combined short switches. Rules that involve
// several switches wait until the last word is read, because switches may come in any order.
// Faults found here go through one reporting function, which pkzip_run also calls when there is
// nothing to add.
const char USAGE[] =
    "Usage: pkzip.exe [switches] NAME [files...] [@listfile] [-x<pattern>...]\n"
    "Creates, adds to, updates or lists the ZIP archive NAME (NAME.zip; an existing\n"
    "NAME.ZIP is found whatever the case of its name).\n"
    "\n"
    "  -a        add files; members of the same name are replaced (the default)\n"
    "  -u        update: replace a member only when the file is newer; add new files\n"
    "  -r        recurse into directories (no files named: the current directory)\n"
    "  -p        keep the files' paths (-rp: the whole tree with its directories)\n"
    "  -x<pat>   leave out files whose DOS name matches (-x*.$$$); repeatable\n"
    "  -ex       maximum compression (smallest archive, most time)\n"
    "  -en       normal compression (default)\n"
    "  -ef       fast compression\n"
    "  -es       super fast compression (biggest archive)\n"
    "  -e0       no compression (store)\n"
    "  -v        view: list the members with sizes, ratio, method, date, time and CRC\n"
    "  --encrypt encrypt the files written (WinZip AES-256), the password asked twice\n"
    "            on the terminal; names, sizes and times stay readable\n"
    "  --password-fd=N  with --encrypt: the password is the first line read from\n"
    "            descriptor N instead (for scripts)\n"
    "  --        end of switches: the names after it may begin with '-'\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "\n"
    "Files: host names or paths, DOS names (MYLONG~1.TXT), DOS wildcards (*.TXT), or\n"
    "@listfile with one DOS name a line.\n"
    "\n"
    "Exit codes: 0 done; 1 done, but some files were left out (each reported);\n"
    "2 bad command line, or no password to encrypt with; 3 archive, list file or\n"
    "files not found; 4 not a ZIP archive or damaged; 5 the archive could not be\n"
    "written (the old one is unchanged); 7 out of memory; 8 internal error; 128+N\n"
    "ended by signal N.\n";

} // namespace

int pkzip_usage_error(const char *text)
{
    // The text goes in as an argument, not as the format, because it can contain a character the
    // user typed: "-%" must not be taken for a conversion.
    report_error("%s (pkzip.exe --help shows the switches)", text);
    return TOOL_EXIT_USAGE;
}

// Stops at the first fault, help or version word, so *cmd may then be only partly filled. The
// lists and the name are not cleared here, so the caller passes a fresh ZipCommand.
ArgsEnd pkzip_parse_args(int argc, char **argv, ZipCommand *cmd)
{
    cmd->action = ZipAction::none;
    cmd->recurse = cmd->keep_paths = false;
    cmd->encrypt = false;
    // pkzip_run takes any value from 0 up as a descriptor to read; -1 makes it ask on the
    // terminal.
    cmd->password_fd = -1;
    cmd->level = ZipLevel::normal;
    ArgsCursor cursor{argc, argv};
    ArgsWord kind;
    const char *arg;
    while (args_next(&cursor, &kind, &arg)) {
        if (kind == ArgsWord::help) {
            fputs(USAGE, stdout);
            return TOOL_EXIT_OK;
        }
        if (kind == ArgsWord::version) {
            args_print_version("pkzip.exe");
            return TOOL_EXIT_OK;
        }
        if (kind == ArgsWord::name) {
            if (cmd->name.empty())
                cmd->name = arg;
            else
                cmd->specs.push_back(arg);
            continue;
        }
        // Long switches must be tried before the letter loop, which would read their second '-' as
        // an unknown switch.
        if (strcmp(arg, "--encrypt") == 0) {
            cmd->encrypt = true;
            continue;
        }
        // Negative is a bad number, positive means the word was consumed, and 0 leaves it to the
        // letter loop.
        int named = password_fd_switch(arg, &cmd->password_fd);
        if (named < 0)
            return pkzip_usage_error("--password-fd=N: N must be a descriptor number");
        if (named > 0)
            continue;
        for (const char *p = arg + 1; *p; p++) {
            ZipAction action = ZipAction::none;
            switch (*p) {
            case PKZIP_ADD:
                action = ZipAction::add;
                break;
            case PKZIP_UPDATE:
                action = ZipAction::update;
                break;
            case PKZIP_VIEW:
                action = ZipAction::view;
                break;
            case PKZIP_RECURSE:
                cmd->recurse = true;
                break;
            case PKZIP_KEEP_PATHS:
                cmd->keep_paths = true;
                break;
            case PKZIP_LEVEL:
                // The level letter is the next character; for a bare "-e" that is the terminating
                // NUL, which falls to the default. A later level replaces an earlier one.
                switch (p[1]) {
                case PKZIP_LEVEL_MAX:
                    cmd->level = ZipLevel::max;
                    break;
                case PKZIP_LEVEL_NORMAL:
                    cmd->level = ZipLevel::normal;
                    break;
                case PKZIP_LEVEL_FAST:
                    cmd->level = ZipLevel::fast;
                    break;
                case PKZIP_LEVEL_SUPER_FAST:
                    cmd->level = ZipLevel::superfast;
                    break;
                case '0':
                    cmd->level = ZipLevel::store;
                    break;
                default:
                    return pkzip_usage_error("-e needs one of x, n, f, s, 0");
                }
                // Steps over the level letter, otherwise the x of "-ex" would be read again as an
                // exclusion.
                p++;
                break;
            case PKZIP_EXCLUDE:
                if (p[1]) {
                    // Nothing follows the letter in this word, so the pattern is taken from the
                    // next one.
                    cmd->excludes.push_back(p + 1);
                } else if (const char *pattern = args_next_value(&cursor)) {
                    cmd->excludes.push_back(pattern);
                } else {
                    return pkzip_usage_error("-x needs a pattern");
                }
                // Lands on the last character, so the loop's p++ reaches the NUL: for "-x*.$$$"
                // strlen(p) is 6 and p moves 5. With a bare "-x" it moves 0.
                p += strlen(p) - 1; // the rest of the word was the pattern
                break;
            default: {
                char text[64];
                snprintf(text, sizeof text, "unknown switch -%c", *p);
                return pkzip_usage_error(text);
            }
            }
            // Repeating the same action is accepted; two different ones are refused, in one word
            // or in separate words.
            if (action != ZipAction::none) {
                if (cmd->action != ZipAction::none && cmd->action != action)
                    return pkzip_usage_error("choose one of -a, -u and -v");
                cmd->action = action;
            }
        }
    }
    // Set only after the loop, so that the default cannot clash with an explicit -u or -v.
    if (cmd->action == ZipAction::none)
        cmd->action = ZipAction::add;
    if (cmd->name.empty())
        return pkzip_usage_error("no archive named");
    if (cmd->password_fd >= 0 && !cmd->encrypt)
        return pkzip_usage_error("--password-fd=N goes with --encrypt");
    if (cmd->encrypt && cmd->action == ZipAction::view)
        return pkzip_usage_error("--encrypt goes with adding or updating, not with -v");
    // Empty means carry on; TOOL_EXIT_OK would instead end the program, as it does after the help
    // text.
    return std::nullopt;
}
