// The archive operations' own notices (see notices.h), all through show_notice.
#include "archive/notices.h"

#include <cstring>

#include "screen/screen.h"

void notice_no_filename()
{
    static const NoticeLine lines[] = {{0, 1, "No filename given"}, {1, 3, "Press any key..."}};
    show_notice(5, 7, 20, 2, colours.alert_attr, lines, 2);
}

// The detail is passed as an empty string, not null, because notice_problem_detail measures it and
// reads its first character.
void notice_problem(const char *text)
{
    notice_problem_detail(text, "");
}

void notice_problem_detail(const char *text, const char *detail)
{
    int width = (int)strlen(text);
    if ((int)strlen(detail) > width)
        width = (int)strlen(detail);
    // Texts start at column 1, so two more columns leave a blank on either side: 30 characters
    // give 32.
    width += 2;
    // The prompt takes 16 characters from column 3, so a short text must not shrink the box below
    // that.
    if (width < 20)
        width = 20;
    if (width > 70)
        width = 70; // longer texts are cut at the box's edge
    if (detail[0] == '\0') {
        const NoticeLine lines[] = {{0, 1, text}, {1, 3, "Press any key..."}};
        show_notice(5, 7, width, 2, colours.alert_attr, lines, 2);
        return;
    }
    const NoticeLine lines[] = {{0, 1, text}, {1, 1, detail}, {2, 3, "Press any key..."}};
    show_notice(5, 7, width, 3, colours.alert_attr, lines, 3);
}
