// The zip options (see zip_options.h): the option menu and the compression menu with
// their Definitions boxes, then the archive list (the file panel picking an archive) or the name
// box with the name field, and the final prompt.
#include "archive/zip_options.h"

#include <cstring>

#include "archive/name_field.h"
#include "archive/notices.h"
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

// The switches of the compression menu's items, in its order.
const SwitchWord compression_switches[] = {
    switch_word(PKZIP_LEVEL, PKZIP_LEVEL_MAX), switch_word(PKZIP_LEVEL, PKZIP_LEVEL_NORMAL),
    switch_word(PKZIP_LEVEL, PKZIP_LEVEL_FAST), switch_word(PKZIP_LEVEL, PKZIP_LEVEL_SUPER_FAST)};

const MenuNote option_labels[] = {{0, 1, "Add:"}, {2, 1, "Update:"}, {5, 1, "Include:"}};
const MenuNote compression_labels[] = {
    {0, 1, "Max:"}, {2, 1, "Normal:"}, {4, 1, "Fast:"}, {6, 1, "Super Fast:"}};

constexpr HitArea ZIP_MENU_HIT = {7, 12, 5, 30};
const OptionMenu option_menu = {&option_menu_table, 5,       3, 28, 7, " Select an option ",
                                ZIP_MENU_HIT,       nullptr, 0};
const OptionMenu compression_menu = {
    &compression_menu_table, 5, 3, 28, 7, " Select comperssion ", ZIP_MENU_HIT, nullptr, 0};

// The option menu's items, by their index in the menu.
enum class RunChoice { create = 0, add = 1, update = 2, include = 3, quit = 4 };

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

// The picked archive's base name: the marked entry's name up to its period.
void take_picked_name(FileList archives, int count, char *name)
{
    for (int i = 0; i < count; i++) {
        const char *text = archives[i]->text;
        if ((uint8_t)text[MARK_BYTE] != (uint8_t)MARK)
            continue;
        int n = 0;
        while (n < 8 && text[n] != '.' && text[n] != ' ')
            name[n] = text[n], n++;
        name[n] = '\0';
        return;
    }
    name[0] = '\0';
}

// The name box with the hint box: the user types the new archive's base name. Returns
// the name box (kept open) or nullptr after the no-name notice.
WindowHandle type_name(char *name, bool *gone_back)
{
    *gone_back = false;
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
        *gone_back = true;
        return nullptr;
    }
    return box;
}

int zip_options_with_list(char *options, char *name, MouseHandle mouse, FileList archives)
{
    // Only Add and Update use the archives; more than 399 are not offered (the list's size).
    bool cut = false;
    int count = scan_files(archives, "*.zip", &cut);
    RunChoice choice =
        static_cast<RunChoice>(ask(option_definitions_table, option_labels, 3, option_menu, mouse));

    switch (choice) {
    case RunChoice::add:
        if (count == 0)
            no_zip_notice();
        break;
    case RunChoice::update:
        if (count == 0)
            no_zip_notice();
        else
            options[1] = PKZIP_UPDATE;
        break;
    case RunChoice::include:
        strcpy(options, switch_word(PKZIP_RECURSE, PKZIP_KEEP_PATHS).text);
        choice = RunChoice::create;
        break;
    case RunChoice::quit:
        return 1;
    default:
        break;
    }

    int level = ask(compression_definitions_table, compression_labels, 4, compression_menu, mouse);
    if (level == 4)
        return 1;
    strcat(options, " ");
    strcat(options, compression_switches[level].text);

    WindowHandle kept;
    if ((choice == RunChoice::add || choice == RunChoice::update) && count > 0) {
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
        if (file_panel(archives, count, kept, PanelMode::pick_archive, mouse) ==
            FilePanelExit::back) {
            wn_close(kept);
            return 1;
        }
        // The picked archive is checked with the marked files before the archiver runs.
        chosen_add_marked(archives, count);
        take_picked_name(archives, count, name);
    } else {
        bool gone_back;
        kept = type_name(name, &gone_back);
        if (gone_back)
            return 1;
    }

    // The final prompt, over the archive list or the name box.
    static const NoticeLine prompt[] = {{0, 2, "Press any key to ZIP..."}};
    show_notice(8, 9, 27, 1, colours.prompt_attr, prompt, 1);
    wn_close(kept);
    return 0;
}

} // namespace

int zip_options(char *options, char *name, MouseHandle mouse)
{
    // The archive list is released on every way out of this call.
    struct OwnedList {
        FileList files = {};
        ~OwnedList() { free_file_list(files); }
    } archives;
    return zip_options_with_list(options, name, mouse, archives.files);
}

void no_zip_notice()
{
    static const NoticeLine lines[] = {{0, 1, "No existing zip files in directory."},
                                       {1, 3, "Press any key to create new zip file."}};
    show_notice(5, 7, 40, 2, colours.prompt_attr, lines, 2);
}
