// The notices of the archive operations that the browser's shared notices do not cover.
// Every one is drawn by show_notice (browser/notice.h), which also gives the shared
// "No files selected" and list-file notices.
#pragma once

#include "browser/notice.h"

constexpr char NO_WINDOW_TEXT[] = "Not enough memory for a window";

// "No filename given" / "Press any key..." (the zip name field left empty).
void notice_no_filename();
// One line of text above "Press any key...", in alert_attr at row 5, column 7; the box is
// as wide as the text needs (at least 20). A text longer than 68 characters is wrapped at
// blanks (or where a line is full) onto more lines; nothing of it is cut off.
void notice_problem(const char *text);
// The same with the detail under the text (what a tool said, the reason a program could
// not start), when not empty, wrapped the same way. Past 12 lines in all, middle lines
// give way to "..." so that the beginning and the reason at the end stay.
void notice_problem_detail(const char *text, const char *detail);
