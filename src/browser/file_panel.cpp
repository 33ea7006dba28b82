// The file list panel: the loop in which the user scrolls the file list window and
// marks files (Zip's files, a selective Unzip's members) or picks one file and confirms
// it (the archive of a View, an Unzip or a Zip-to-EXE, or the existing archive of the zip
// options' Add and Update). The marks live in the caller's entries (byte 13 of
// each FileEntry); mark_all sets or clears every one and redraws from the top.
#include <cstring>

#include "browser/help_box.h"
#include "browser/panels.h"

// The key-help boxes of the modes, 31 columns wide at screen row 9, column 22: each mode's
// own lines and keys after the list's (a click acts between the brackets).
static const HelpLine mark_lines[] = {{5, "<   >    Mark all files"},
                                      {6, "<   >    Unmark all files"},
                                      {8, "<   >    ZIP selected files"},
                                      {9, "<   >    Change Directory"}};
static const HelpLine mark_members_lines[] = {{5, "<   >    Mark all files"},
                                              {6, "<   >    Unmark all files"},
                                              {8, "<   >    UNZIP selections"}};
static const HelpKey mark_keys[] = {{5, 3, "INS", KEY_INS, 3, 8},
                                    {6, 3, "DEL", KEY_DEL, 3, 8},
                                    {8, 3, "F10", KEY_F10, 3, 8},
                                    {9, 3, "TAB", KEY_TAB, 3, 8}};
static const HelpLine pick_lines[] = {{6, "<   >    Change Directory"}};
static const HelpKey pick_keys[] = {{6, 3, "TAB", KEY_TAB, 3, 8}};
static const HelpLine pick_archive_lines[] = {{6, "<   >    Quit to Main Menu"}};
static const HelpKey pick_archive_keys[] = {{6, 3, "ESC", KEY_ESC, 3, 8}};

static const HelpBox mark_files_box = {9,          22, 31,        10, "FILE LIST", "Mark/Unmark",
                                       mark_lines, 4,  mark_keys, 4};
// A selective Unzip's members: the keys of Zip's files but TAB.
static const HelpBox mark_members_box = {
    9, 22, 31, 10, "FILE LIST", "Mark/Unmark", mark_members_lines, 3, mark_keys, 3};
static const HelpBox pick_box = {9,          22, 31,        7, "FILE LIST", "Select a file",
                                 pick_lines, 1,  pick_keys, 1};
static const HelpBox pick_archive_box = {
    9, 22, 31, 7, "FILE LIST", "Select a file", pick_archive_lines, 1, pick_archive_keys, 1};

static bool is_marking(PanelMode mode)
{
    return mode.use == PanelUse::mark_files || mode.use == PanelUse::mark_members;
}

static const HelpBox &help_box_of(PanelMode mode)
{
    switch (mode.use) {
    case PanelUse::mark_files:
        return mark_files_box;
    case PanelUse::mark_members:
        return mark_members_box;
    case PanelUse::pick_file:
        return pick_box;
    case PanelUse::pick_archive:
        return pick_archive_box;
    }
    return pick_box;
}

// Draws an entry as the current one: a blank at column 1 and its 14 bytes from column 2,
// all in the bar's attribute.
static void draw_current(WindowHandle window, const FileEntry *entry, int row)
{
    uint16_t bar = swap_attr(colours.panel_attr);
    wn_putca(window, row, 1, ' ', bar);
    for (int i = 0; entry->text[i] != '\n' && entry->text[i] != '\0' && i < 14; i++)
        wn_putca(window, row, 2 + i, entry->text[i], bar);
}

void mark_all(WindowHandle window, ListView *view, bool marked)
{
    wn_clr(window);
    FileEntry *const *files = view->files;
    for (int i = 0; i < view->count; i++)
        files[i]->text[MARK_BYTE] = marked ? MARK : ' ';
    list_fill(files, window);
    view->index = 0;
    view->row = 0;
    if (view->count > 0)
        draw_current(window, files[0], 0);
}

// The picking confirmation: true when the user answers F10 (by key or on its name).
static bool confirm_pick(PanelMode mode, MouseHandle mouse)
{
    WindowHandle box =
        open_window(PAGE_BORDERED, 10, 19, 35, 3, colours.prompt_attr, colours.box_border_attr);
    wn_printf(box, "     to %s selected file\n\n", mode.verb ? mode.verb : "");
    wn_printf(box, "%s", " Any other key to change selection");
    wn_putsa(box, 0, 1, "F10", colours.prompt_key_attr);
    const HitArea areas[] = {
        wn_area(box, 0, 0, 1, 3),                 // "F10"
        {0, SCREEN_ROWS - 1, 0, SCREEN_COLS - 1}, // anywhere else: any other key
    };

    bool confirmed;
    for (;;) {
        InputEvent in = input_poll(mouse, areas, 2);
        if (in.kind == InputKind::click) {
            confirmed = in.area == 0;
            break;
        }
        if (in.kind == InputKind::key) {
            confirmed = in.key == KEY_F10;
            break;
        }
    }
    wn_close(box);
    return confirmed;
}

FilePanelExit file_panel(FileList files, int count, WindowHandle window, PanelMode mode,
                         MouseHandle mouse)
{
    const HelpBox &help_box = help_box_of(mode);
    const HitArea areas[] = {
        help_box_area(help_box),       // key names of the key-help box
        wn_area(window, 0, 15, 1, 15), // the entries of the file list window
    };
    bool marking = is_marking(mode);
    WindowHandle help = open_help_box(help_box);

    ListView view = file_list_view(files, count);
    const int &index = view.index;
    const int &row = view.row;
    if (count > 0)
        draw_current(window, files[0], 0);

    for (;;) {
        InputEvent in = input_poll(mouse, areas, 2);
        uint16_t key = 0;
        if (in.kind == InputKind::key) {
            key = in.key;
        } else if (in.kind == InputKind::click && in.area == 0) {
            key = help_box_key(help_box, in.row, in.col);
        } else if (in.kind == InputKind::click && count > 0) {
            // A click on an entry makes it current and acts as Enter on it.
            if (!list_move_to_row(window, &view, in.row - areas[1].row0))
                continue; // below the last entry
            key = KEY_ENTER;
        }
        if (key == 0 || list_scroll_key(window, &view, key))
            continue;

        if (key == KEY_ENTER && count > 0)
            key = files[index]->text[MARK_BYTE] == ' ' ? KEY_RIGHT : KEY_LEFT;

        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
            wn_close(help);
            return FilePanelExit::back;
        case KEY_F10:
            if (marking) {
                wn_close(help);
                return FilePanelExit::confirmed;
            }
            break;
        case KEY_LEFT:
            if (count > 0) {
                files[index]->text[MARK_BYTE] = ' ';
                wn_putca(window, row, 15, ' ', swap_attr(colours.panel_attr));
            }
            break;
        case KEY_RIGHT:
            if (count > 0) {
                files[index]->text[MARK_BYTE] = MARK;
                wn_putca(window, row, 15, MARK, swap_attr(colours.panel_attr));
                if (!marking) {
                    if (confirm_pick(mode, mouse)) {
                        wn_close(help);
                        return FilePanelExit::confirmed;
                    }
                    files[index]->text[MARK_BYTE] = ' ';
                    wn_putca(window, row, 15, ' ', swap_attr(colours.panel_attr));
                }
            }
            break;
        case KEY_INS:
            if (marking)
                mark_all(window, &view, true);
            break;
        case KEY_DEL:
            mark_all(window, &view, false);
            break;
        default:
            break;
        }
    }
}
