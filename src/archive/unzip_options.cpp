// The unzip options (see unzip_options.h): the three unzip menus, the contents listing
// run through the DOS layer's command line (never a shell), and the member selection.
#include "archive/unzip_options.h"

#include <cstdio>

#include "archive/list_file.h"
#include "archive/listing.h"
#include "archive/operation_notices.h"
#include "archive/option_menu.h"
#include "browser/panels.h"
#include "contract/archivers.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace
{

const PopupTable unzip_menu_table = {{0, 0, 0, 0, 0},
                                     {{1, 1, " Unzip ALL files             ", 0},
                                      {2, 1, " SELECT files to unzip       ", 0},
                                      {3, 1, " Restore zipped DIRECTORY(s) ", 0},
                                      {5, 1, "     Quit to Main Menu       ", 0},
                                      POPUP_END}};

const PopupTable unzip_esc_table = {{0, 0, 0, 0, 0},
                                    {{1, 1, " CONTINUE selection ", 0},
                                     {2, 1, " Unzip ALL files    ", 0},
                                     {4, 1, " QUIT to Main Menu  ", 0},
                                     POPUP_END}};

const PopupTable unzip_dirs_table = {{0, 0, 0, 0, 0},
                                     {{1, 1, " Unzip ALL to working directory ", 0},
                                      {2, 1, " Restore zipped DIRECTORY(s)    ", 0},
                                      {4, 1, "      QUIT to Main Menu         ", 0},
                                      POPUP_END}};

const MenuNote dirs_notes[] = {{6, 0, " This file contains directories   "},
                               {7, 0, " & cannot be selectively Unzipped "}};

const OptionMenu unzip_menu = {&unzip_menu_table, 5,       22, 31, 6, " Select an option ",
                               {7, 11, 24, 52},   nullptr, 0};
const OptionMenu esc_menu = {&unzip_esc_table, 5,       22, 22, 5, " <ESC> pressed... ",
                             {7, 10, 24, 43},  nullptr, 0};
const OptionMenu dirs_menu = {&unzip_dirs_table, 5,          22, 34, 8, " Select an option ",
                              {7, 10, 24, 55},   dirs_notes, 2};

constexpr int COMMAND_SIZE = 128;

int run_menu(const OptionMenu &menu, MouseHandle mouse)
{
    WindowHandle window = open_option_menu(menu);
    int item = option_menu_choose(window, menu, mouse);
    if (window)
        wn_close(window);
    return item;
}

// The directory case: such an archive can only be unzipped whole.
UnzipChoice directory_menu(MouseHandle mouse)
{
    static const UnzipChoice results[] = {UnzipChoice::all, UnzipChoice::restore,
                                          UnzipChoice::nothing};
    return results[run_menu(dirs_menu, mouse)];
}

// Marking the members in the file panel, with the " <ESC> pressed... " menu when the
// user leaves it. CONTINUE keeps the marks.
UnzipChoice select_members(Listing *listing, MouseHandle mouse)
{
    WindowHandle window =
        open_window(PAGE_BORDERED, 4, 60, 17, 16, colours.panel_attr, colours.panel_title_attr);
    if (!window) {
        notice_problem(NO_WINDOW_TEXT);
        return UnzipChoice::nothing;
    }
    wn_title(window, " FILE LIST ");
    wn_scroll(window, 1);
    list_fill(listing->members, window);

    for (;;) {
        if (file_panel(listing->members, listing->member_count, window, MARK_MEMBERS, mouse) ==
            FilePanelExit::confirmed)
            break;
        int item = run_menu(esc_menu, mouse);
        if (item == 0) {
            wn_clr(window);
            list_fill(listing->members, window);
            continue;
        }
        wn_close(window);
        return item == 1 ? UnzipChoice::all : UnzipChoice::nothing;
    }
    wn_close(window);

    int written = write_list_file(listing->members, listing->member_count);
    if (written == LIST_FILE_FAILED) {
        notice_list_file_failed();
        return UnzipChoice::nothing;
    }
    if (written > 0)
        return UnzipChoice::listed;
    notice_no_files_selected();
    return UnzipChoice::nothing;
}

} // namespace

UnzipChoice unzip_options(const char *tool_path, const OperationRequest &request, MouseHandle mouse)
{
    switch (run_menu(unzip_menu, mouse)) {
    case 0:
        return UnzipChoice::all;
    case 2:
        return UnzipChoice::restore;
    case 3:
        return UnzipChoice::nothing;
    default:
        break;
    }

    if (!chosen_unchanged(request.chosen))
        return UnzipChoice::changed;

    // The listing goes into the list file, created new for this operation; a file of that
    // name that is already there is left alone and nothing runs.
    int claimed = claim_list_file();
    if (claimed != 0) {
        if (claimed == LIST_FILE_TAKEN)
            notice_list_file_taken();
        else
            notice_list_file_failed();
        return UnzipChoice::nothing;
    }

    // The listing: "PATH -vb -- NAME > KVTEMP.$$$", parsed by the DOS layer, not by a
    // shell; after "--" a name that begins with '-' is a name, not a switch.
    char command[COMMAND_SIZE];
    int n = snprintf(command, sizeof command, "%s %s %s %s > %s", tool_path, PKUNZIP_LISTING,
                     END_OF_SWITCHES, request.archive.c_str(), LIST_FILE_IN_COMMANDS.text);
    if (n < 0 || n >= (int)sizeof command) {
        notice_problem("The unzip tool could not run");
        return UnzipChoice::nothing;
    }
    if (dos_run_command(command) == -1) {
        notice_problem_detail("The unzip tool could not run", dos_last_error());
        return UnzipChoice::nothing;
    }

    // The line table and the member list go on every way out of this call.
    Listing listing;
    // Read only from the file created here: one put in its place is not ours to read.
    ListingResult r =
        list_file_still_ours() ? read_listing(LIST_FILE_NAME, &listing) : ListingResult::not_opened;
    if (r == ListingResult::ok)
        return select_members(&listing, mouse);
    if (r == ListingResult::has_directory)
        return directory_menu(mouse);
    // A listing that ends early is mostly the tool's own complaint: show its first line.
    char said[68] = "";
    if (r == ListingResult::no_end)
        listing_first_text(&listing, said, sizeof said);
    notice_problem_detail(listing_problem(r), said);
    return UnzipChoice::nothing;
}
