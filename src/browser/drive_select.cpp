// The drive prompt: offers the current drive, checks each typed letter against the
// drive count, the drives DOS can select and, for A and B, the floppy probe, and
// leaves the chosen letter in byte 0 of the browse path. The current drive is put
// back after every probe, so it is the same on return as on entry.
#include <cstring>

#include "base/ascii.h"
#include "browser/panels.h"
#include "platform/dos.h"

// Hit areas of the prompt: the Enter and Esc hints on screen row 11.
static const HitArea PROMPT_AREAS[] = {
    {11, 11, 12, 18}, // <ENTER>
    {11, 11, 21, 25}, // <ESC>
};

FloppyCheck check_floppy(char letter)
{
    int status = dos_floppy_probe(letter - 'A');
    if (status == 1) {
        any_key_box(17, " No such drive ");
        return FloppyCheck::no_such_drive;
    }
    if (status == 0x80) {
        any_key_box(20, " Check floppy drive ");
        return FloppyCheck::not_ready;
    }
    return FloppyCheck::ready;
}

// Shows an accepted letter in front of ":\*" and keeps it in the browse path.
static void accept_letter(char *browse_path, WindowHandle path_window, char c)
{
    wn_putc(path_window, 1, 1, c);
    browse_path[0] = c;
}

DriveExit select_drive(char *browse_path, WindowHandle path_window, MouseHandle mouse)
{
    wn_putsa(path_window, 0, 1, "Select the drive (A, C, D etc)", colours.panel_title_attr);

    WindowHandle prompt =
        open_window(PAGE_BORDERED, 9, 6, 24, 2, colours.help_attr, colours.box_border_attr);
    wn_puts(prompt, 0, 2, "Enter a drive letter");
    wn_puts(prompt, 1, 5, "<     >  <   >");
    wn_putsa(prompt, 1, 6, "ENTER", colours.key_attr);
    wn_putsa(prompt, 1, 15, "ESC", colours.key_attr);

    int cur = dos_get_drive();
    char cur_letter = (char)('A' + cur);
    browse_path[0] = cur_letter;
    int drive_count = dos_set_drive(cur);

    wn_locate(path_window, 1, 1);
    wn_printf(path_window, "%c:\\*", cur_letter);
    wn_locate(path_window, 1, 1);
    wn_fixcsr(path_window);

    char not_available[] = "  : drive not available ";

    for (;;) {
        InputEvent in = input_poll(mouse, PROMPT_AREAS, 2);
        int c;
        if (in.kind == InputKind::click)
            c = in.area == 0 ? 13 : 27;
        else if (in.kind == InputKind::key)
            c = static_cast<unsigned char>(ascii_upper(static_cast<char>(in.key & 0xFF)));
        else
            continue;

        bool valid_letter = c >= 'A' && c <= 'Z' && (c - 'A') + 1 <= drive_count;
        if (c == cur_letter && c >= 'C') {
            accept_letter(browse_path, path_window, (char)c);
        } else if (c != 13 && c != 27 && !valid_letter) {
            any_key_box(17, " Invalid Drive ");
        } else if (c == 13) {
            wn_close(prompt);
            return DriveExit::chosen;
        } else if (c == 27) {
            wn_close(prompt);
            return DriveExit::back;
        } else if (c == 'A' || c == 'B') {
            if (check_floppy((char)c) == FloppyCheck::ready)
                accept_letter(browse_path, path_window, (char)c);
        } else {
            dos_set_drive(c - 'A');
            bool exists = dos_get_drive() != cur;
            dos_set_drive(cur);
            if (exists) {
                accept_letter(browse_path, path_window, (char)c);
            } else {
                not_available[1] = (char)c;
                any_key_box(25, not_available);
                not_available[1] = ' ';
            }
        }
        // The text cursor back on the drive letter after a notice or a new letter.
        wn_locate(path_window, 1, 1);
        wn_fixcsr(path_window);
    }
}
