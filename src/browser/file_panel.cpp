// The file list panel: the loop in which the user scrolls the file list window and
// marks files (Zip's files, a selective Unzip's members) or picks one file and confirms
// it (the archive of a View, an Unzip or a Zip-to-EXE, or the existing archive of the zip
// options' Add and Update). The marks live in the caller's entries (byte 13 of
// each FileEntry); mark_all sets or clears every one and redraws from the top.
#include <cstring>

#include "browser/panels.h"

static const PopupTable mark_help_table = {
    {0, 0, 0, 0, 0},
    {
        {0, 2, "         Scroll FILE LIST", 0},
        {1, 2, "<      >", 0},
        {2, 2, "<      >", 0},
        {4, 2, "<     >  Mark/Unmark", 0},
        {5, 2, "<   >    Mark all files", 0},
        {6, 2, "<   >    Unmark all files", 0},
        {8, 2, "<   >", 0},
        POPUP_END,
    },
};

static const PopupTable pick_help_table = {
    {0, 0, 0, 0, 0},
    {
        {0, 2, "         Scroll FILE LIST", 0},
        {1, 2, "<      >", 0},
        {2, 2, "<      >", 0},
        {4, 2, "<     >  Select a file", 0},
        {6, 2, "<   >", 0},
        POPUP_END,
    },
};

static bool is_marking(PanelMode mode)
{
    return mode == PanelMode::mark_files || mode == PanelMode::mark_members;
}

// The word of the picking confirmation: "F10 to <verb> selected file".
static const char *confirm_verb(PanelMode mode)
{
    switch (mode) {
    case PanelMode::pick_to_view:
        return "view";
    case PanelMode::pick_to_unzip:
        return "unzip";
    case PanelMode::pick_to_convert:
        return "convert";
    default:
        return "zip"; // the existing archive of an Add or Update
    }
}

// The key-help box beside the file list, with the key names and the mode's own lines.
static WindowHandle open_help_box(PanelMode mode)
{
    bool marking = is_marking(mode);
    WindowHandle help =
        show_popup_table(PAGE_BORDERED, 9, 22, 31, marking ? 10 : 7, colours.help_attr,
                         colours.box_border_attr, marking ? mark_help_table : pick_help_table);
    uint16_t key = colours.key_attr;
    wn_putsa(help, 0, 3, " \x18 \x19", key);
    wn_putsa(help, 1, 3, "PageUp", key);
    wn_putsa(help, 2, 3, "PageDn", key);
    wn_putsa(help, 4, 3, "ENTER", key);
    if (marking) {
        wn_putsa(help, 5, 3, "INS", key);
        wn_putsa(help, 6, 3, "DEL", key);
        wn_putsa(help, 8, 3, "F10", key);
    }
    if (mode == PanelMode::mark_files) {
        wn_putsa(help, 8, 9, "  ZIP selected files", colours.help_attr);
        wn_putsa(help, 9, 2, "<   >    Change Directory", colours.help_attr);
        wn_putsa(help, 9, 3, "TAB", key);
    } else if (mode == PanelMode::mark_members) {
        wn_putsa(help, 8, 9, "  UNZIP selections", colours.help_attr);
    } else if (mode == PanelMode::pick_archive) {
        wn_putsa(help, 6, 3, "ESC", key);
        wn_putsa(help, 6, 9, "  Quit to Main Menu", colours.help_attr);
    } else {
        wn_putsa(help, 6, 3, "TAB", key);
        wn_putsa(help, 6, 9, "  Change Directory", colours.help_attr);
    }
    return help;
}

// The key a click on the key-help box stands for in a mode, or 0 for a cell without one.
static uint16_t help_key(int screen_row, int screen_col, PanelMode mode)
{
    bool marking = is_marking(mode);
    switch (screen_row) {
    case 10:
        if (screen_col == 27)
            return KEY_UP;
        if (screen_col == 29)
            return KEY_DOWN;
        return 0;
    case 11:
        return KEY_PGUP;
    case 12:
        return KEY_PGDN;
    case 14:
        return KEY_ENTER;
    case 15:
        return marking ? KEY_INS : 0;
    case 16:
        return marking ? KEY_DEL : KEY_ESC;
    case 18:
        return marking ? KEY_F10 : 0;
    case 19:
        return mode == PanelMode::mark_files ? KEY_ESC : 0;
    default:
        return 0;
    }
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

void mark_all(WindowHandle window, int count, FileList files, int *row, int *position, int *index,
              char mark)
{
    wn_clr(window);
    for (int i = 0; i < count; i++)
        files[i]->text[MARK_BYTE] = mark;
    list_fill(files, window);
    *index = 0;
    *row = 0;
    *position = 1;
    if (count > 0)
        draw_current(window, files[0], 0);
}

// The picking confirmation: true when the user answers F10 (by key or on its name).
static bool confirm_pick(PanelMode mode, MouseHandle mouse)
{
    static const HitArea areas[] = {
        {11, 11, 21, 23},                         // "F10"
        {0, SCREEN_ROWS - 1, 0, SCREEN_COLS - 1}, // anywhere else: any other key
    };
    WindowHandle box =
        open_window(PAGE_BORDERED, 10, 19, 35, 3, colours.prompt_attr, colours.box_border_attr);
    wn_printf(box, "     to %s selected file\n\n", confirm_verb(mode));
    wn_printf(box, "%s", " Any other key to change selection");
    wn_putsa(box, 0, 1, "F10", colours.prompt_key_attr);

    bool confirmed;
    for (;;) {
        InputEvent in = input_poll(mouse, areas, 2);
        if (in.kind == INPUT_CLICK) {
            confirmed = in.row == 11 && in.col >= 21 && in.col <= 23;
            break;
        }
        if (in.kind == INPUT_KEY) {
            confirmed = in.key == KEY_F10;
            break;
        }
    }
    wn_close(box);
    return confirmed;
}

int file_panel(FileList files, int count, WindowHandle window, PanelMode mode, MouseHandle mouse)
{
    static const HitArea areas[] = {
        {10, 19, 26, 31}, // key names of the key-help box
        {5, 20, 62, 76},  // the entries of the file list window
    };
    bool marking = is_marking(mode);
    WindowHandle help = open_help_box(mode);

    int index = 0, position = 1, row = 0;
    char list_mode[3] = {'f', 'd', '\0'};
    void **entries = reinterpret_cast<void **>(files);
    if (count > 0)
        draw_current(window, files[0], 0);

    for (;;) {
        InputEvent in = input_poll(mouse, areas, 2);
        uint16_t key = 0;
        if (in.kind == INPUT_KEY) {
            key = in.key;
        } else if (in.kind == INPUT_CLICK && in.area == 0) {
            key = help_key(in.row, in.col, mode);
        } else if (in.kind == INPUT_CLICK && count > 0) {
            // A click on an entry makes it current and acts as Enter on it.
            int target = in.row - 5;
            if (target > row) {
                int n = target - row;
                if (position + n > count)
                    continue; // below the last entry
                list_mode[1] = 'd';
                list_step(window, &position, 0, &row, entries, &index, list_mode, n);
            } else if (target < row) {
                list_mode[1] = 'u';
                list_step(window, &position, 0, &row, entries, &index, list_mode, row - target);
            }
            key = KEY_ENTER;
        }
        if (key == 0)
            continue;

        if (key == KEY_ENTER && count > 0)
            key = files[index]->text[MARK_BYTE] == ' ' ? KEY_RIGHT : KEY_LEFT;

        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
            wn_close(help);
            return 1;
        case KEY_F10:
            if (marking) {
                wn_close(help);
                return 0;
            }
            break;
        case KEY_UP:
            if (position > 1) {
                list_mode[1] = 'u';
                list_step(window, &position, 1, &row, entries, &index, list_mode, 1);
            }
            break;
        case KEY_DOWN:
            if (position < count) {
                list_mode[1] = 'd';
                list_step(window, &position, count, &row, entries, &index, list_mode, 1);
            }
            break;
        case KEY_PGUP:
            if (position > 1) {
                list_mode[1] = 'u';
                list_page(window, &position, count, &row, entries, &index, list_mode);
            }
            break;
        case KEY_PGDN:
            if (position < count) {
                list_mode[1] = 'd';
                list_page(window, &position, count, &row, entries, &index, list_mode);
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
                        return 0;
                    }
                    files[index]->text[MARK_BYTE] = ' ';
                    wn_putca(window, row, 15, ' ', swap_attr(colours.panel_attr));
                }
            }
            break;
        case KEY_INS:
            if (marking)
                mark_all(window, count, files, &row, &position, &index, MARK);
            break;
        case KEY_DEL:
            mark_all(window, count, files, &row, &position, &index, ' ');
            break;
        default:
            break;
        }
    }
}
