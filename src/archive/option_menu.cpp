// The one menu loop behind the zip and unzip option menus (see option_menu.h).
#include "archive/option_menu.h"

static void draw_item(WindowHandle window, const OptionMenu &menu, int item, uint16_t attr)
{
    const PopupItem &it = menu.table->items[item];
    wn_putsa(window, it.row, 1, it.text, attr);
}

int option_menu_items(const OptionMenu &menu)
{
    int n = 0;
    while (n < POPUP_SLOTS && menu.table->items[n].row != 99)
        n++;
    return n;
}

WindowHandle open_option_menu(const OptionMenu &menu)
{
    WindowHandle window =
        show_popup_table(PAGE_BORDERED, menu.row, menu.col, menu.width, menu.height,
                         colours.help_attr, colours.box_border_attr, *menu.table);
    if (!window)
        return nullptr;
    for (int i = 0; i < menu.note_count; i++)
        wn_putsa(window, menu.notes[i].row, menu.notes[i].col, menu.notes[i].text,
                 colours.box_border_attr);
    wn_titlea(window, menu.title, colours.prompt_attr);
    return window;
}

// The item whose row lies on a screen row, or -1 (the blank line above the last item).
static int item_on_screen_row(const OptionMenu &menu, int screen_row)
{
    int interior_row = screen_row - (menu.row + 1);
    int count = option_menu_items(menu);
    for (int i = 0; i < count; i++)
        if (menu.table->items[i].row == interior_row)
            return i;
    return -1;
}

int option_menu_choose(WindowHandle window, const OptionMenu &menu, MouseHandle mouse)
{
    int count = option_menu_items(menu);
    if (!window)
        return count - 1;

    // Presses made before the menu opened (the click that closed a notice is still
    // counted: a wait for any key counts releases only) must not choose an item.
    if (mouse) {
        int status, presses, row, col;
        mo_press(mouse, 0, &status, &presses, &row, &col);
    }

    const uint16_t normal = colours.help_attr;
    const uint16_t highlight = swap_attr(colours.key_attr);
    int current = 0;
    draw_item(window, menu, current, highlight);

    for (;;) {
        InputEvent ev = input_poll(mouse, &menu.hit, 1);
        if (ev.kind == InputKind::click) {
            draw_item(window, menu, current, normal);
            int item = item_on_screen_row(menu, ev.row);
            if (item >= 0)
                return item;
            draw_item(window, menu, current, highlight);
        } else if (ev.kind == InputKind::key) {
            draw_item(window, menu, current, normal);
            if (ev.key == KEY_UP)
                current = current == 0 ? count - 1 : current - 1;
            else if (ev.key == KEY_DOWN)
                current = current == count - 1 ? 0 : current + 1;
            draw_item(window, menu, current, highlight);
            if (ev.key == KEY_ENTER)
                return current;
        }
    }
}
