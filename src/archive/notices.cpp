// The texts of the operations' notices (see notices.h).
#include "archive/notices.h"

#include <cstring>

#include "screen/input.h"
#include "screen/screen.h"

namespace {

void two_line_notice(int width, uint16_t attr, const char *line0, const char *line1)
{
    WindowHandle w = open_window(PAGE_BORDERED, 5, 7, width, 2, attr, colours.box_border_attr);
    if (!w)
        return;
    wn_puts(w, 0, 1, line0);
    wn_puts(w, 1, 3, line1);
    wait_any_input();
    wn_close(w);
}

} // namespace

void notice_no_files_selected()
{
    two_line_notice(20, colours.alert_attr, "No files selected", "Press any key...");
}

void notice_no_filename()
{
    two_line_notice(20, colours.alert_attr, "No filename given", "Press any key...");
}

void notice_list_file_failed()
{
    notice_problem("Cannot write the list file KVTEMP.$$$");
}

void notice_problem(const char *text)
{
    int width = (int)strlen(text) + 2;
    if (width < 20)
        width = 20;
    if (width > 70)
        width = 70;
    two_line_notice(width, colours.alert_attr, text, "Press any key...");
}
