// The zip options (see zip_options.h): the option menu and the compression menu with
// their Definitions boxes, then the archive list (the file panel picking an archive) or the name
// box with the name field, and the final prompt.
#include "archive/zip_options.h"

#include <cstring>

#include "archive/name_field.h"
#include "archive/operation_notices.h"
#include "archive/option_menu.h"
#include "browser/lists.h"
#include "browser/panels.h"
#include "contract/archivers.h"
#include "screen/screen.h"

namespace
{

const PopupTable option_definitions_table = {{0, 0, 0, 0, 0},
                                             {{1, 3, "Overwrite files with the same name.", 0},
                                              {3, 3, "Overwrite ONLY if newer date,", 0},
                                              {4, 3, "Add if not in zip file.", 0},
                                              {6, 3, "Zip all files and sub-directories", 0},
                                              {7, 3, "in the working directory.", 0},
                                              POPUP_END}};

const PopupTable option_menu_table = {{0, 0, 0, 0, 0},
                                      {{1, 1, " Create new zip file      ", 0},
                                       {2, 1, " Add to existing zip file ", 0},
                                       {3, 1, " Update existing zip file ", 0},
                                       {4, 1, " Include sub_directories  ", 0},
                                       {6, 1, "    Quit to Main Menu     ", 0},
                                       POPUP_END}};

const PopupTable compression_definitions_table = {{0, 0, 0, 0, 0},
                                                  {{1, 3, "Smallest .zip file/Most time.", 0},
                                                   {3, 3, "Default compression and time.", 0},
                                                   {5, 3, "Faster than default.", 0},
                                                   {7, 3, "Biggest .zip file/Super Fast", 0},
                                                   POPUP_END}};

const PopupTable compression_menu_table = {{0, 0, 0, 0, 0},
                                           {{1, 1, " Max compression          ", 0},
                                            {2, 1, " Normal compression       ", 0},
                                            {3, 1, " Fast compression         ", 0},
                                            {4, 1, " Super Fast compression   ", 0},
                                            {6, 1, "    Quit to Main Menu     ", 0},
                                            POPUP_END}};

const MenuNote option_labels[] = {{0, 1, "Add:"}, {2, 1, "Update:"}, {5, 1, "Include:"}};
const MenuNote compression_labels[] = {
    {0, 1, "Max:"}, {2, 1, "Normal:"}, {4, 1, "Fast:"}, {6, 1, "Super Fast:"}};

constexpr HitArea ZIP_MENU_HIT = {7, 12, 5, 30};
const OptionMenu option_menu = {&option_menu_table, 5,       3, 28, 7, " Select an option ",
                                ZIP_MENU_HIT,       nullptr, 0};
const OptionMenu compression_menu = {
    &compression_menu_table, 5, 3, 28, 7, " Select comperssion ", ZIP_MENU_HIT, nullptr, 0};

// The option menu's items, in its order: the runs, then Quit; the compression menu's are
// the levels, then Quit.
constexpr int QUIT_ITEM = 4;
static_assert(static_cast<int>(ZipRun::include) == QUIT_ITEM - 1);
static_assert(static_cast<int>(ZipLevel::super_fast) == QUIT_ITEM - 1);

// A Definitions box with its title and labels; nullptr when it cannot be opened.
WindowHandle open_definitions(const PopupTable &table, const MenuNote *labels, int count)
{
    WindowHandle w = show_popup_table(PAGE_BORDERED, 5, 36, 39, 8, colours.help_attr,
                                      colours.box_border_attr, table);
    if (!w)
        return nullptr;
    wn_title(w, " Definitions ");
    for (int i = 0; i < count; i++)
        wn_putsa(w, labels[i].row, labels[i].col, labels[i].text, colours.box_border_attr);
    return w;
}

// Definitions box and menu side by side; the choice; both closed, the box first.
int ask(const PopupTable &definitions, const MenuNote *labels, int label_count,
        const OptionMenu &menu, MouseHandle mouse)
{
    WindowHandle box = open_definitions(definitions, labels, label_count);
    WindowHandle window = open_option_menu(menu);
    int item = option_menu_choose(window, menu, mouse);
    if (box)
        wn_close(box);
    if (window)
        wn_close(window);
    return item;
}

// The name box with the hint box: the user types the new archive's base name. Returns
// the name box (kept open) or nullptr after the no-name notice (or when no window could
// be opened, after a notice). name: 10 bytes.
WindowHandle type_name(char *name)
{
    WindowHandle hint =
        open_window(PAGE_BORDERED, 6, 43, 25, 1, colours.prompt_attr, colours.box_border_attr);
    if (hint)
        wn_puts(hint, 0, 1, "<ENTER> - Done, Zip it!");
    WindowHandle box =
        open_window(PAGE_BORDERED, 5, 7, 31, 3, colours.help_attr, colours.box_border_attr);
    if (box) {
        wn_puts(box, 0, 1, "Zip file name:");
        wn_puts(box, 0, 24, ".zip");
        wn_locate(box, 2, 1);
        wn_printf(box, "%c- -%c <Home> <End> <Del> <BS>", 0x11, 0x10);
        name_field(box, 0, 16, "", "tttttttt", ' ', colours.box_border_attr, name);
    }
    char *blank = strchr(name, ' ');
    if (blank)
        *blank = '\0';
    if (hint)
        wn_close(hint);
    if (!box || name[0] == '\0') {
        if (box)
            wn_close(box);
        if (box)
            notice_no_filename();
        else
            notice_problem(NO_WINDOW_TEXT);
        return nullptr;
    }
    return box;
}

int zip_options_with_list(OperationRequest *request, MouseHandle mouse, FileList archives)
{
    // Only Add and Update use the archives; more than 399 are not offered (the list's size).
    bool cut = false;
    int count = scan_files(archives, "*.zip", &cut);
    int item = ask(option_definitions_table, option_labels, 3, option_menu, mouse);
    if (item == QUIT_ITEM)
        return 1;
    ZipRun run = static_cast<ZipRun>(item);
    if ((run == ZipRun::add || run == ZipRun::update) && count == 0) {
        no_zip_notice();
        run = ZipRun::create; // a new archive after all
    }

    int level = ask(compression_definitions_table, compression_labels, 4, compression_menu, mouse);
    if (level == QUIT_ITEM)
        return 1;
    request->zip = {run, static_cast<ZipLevel>(level)};

    WindowHandle kept;
    if (run == ZipRun::add || run == ZipRun::update) {
        if (cut)
            notice_list_cut();
        kept =
            open_window(PAGE_BORDERED, 4, 60, 17, 16, colours.panel_attr, colours.panel_title_attr);
        if (!kept) {
            notice_problem(NO_WINDOW_TEXT);
            return 1;
        }
        sort_names(archives, count);
        list_fill(archives, kept);
        if (file_panel(archives, count, kept, PICK_ARCHIVE, mouse) == FilePanelExit::back) {
            wn_close(kept);
            return 1;
        }
        // The picked archive is checked with the marked files before the archiver runs.
        chosen_add_marked(&request->chosen, archives, count);
        request->archive = picked_name(archives, count);
    } else {
        char name[10] = {};
        kept = type_name(name);
        if (!kept)
            return 1;
        request->archive = name;
    }

    // The final prompt, over the archive list or the name box.
    static const NoticeLine prompt[] = {{0, 2, "Press any key to ZIP..."}};
    show_notice(8, 9, 27, 1, colours.prompt_attr, prompt, 1);
    wn_close(kept);
    return 0;
}

} // namespace

int zip_options(OperationRequest *request, MouseHandle mouse)
{
    // The archive list is released on every way out of this call.
    struct OwnedList {
        FileList files = {};
        ~OwnedList() { free_file_list(files); }
    } archives;
    return zip_options_with_list(request, mouse, archives.files);
}

void no_zip_notice()
{
    static const NoticeLine lines[] = {{0, 1, "No existing zip files in directory."},
                                       {1, 3, "Press any key to create new zip file."}};
    show_notice(5, 7, 40, 2, colours.prompt_attr, lines, 2);
}
