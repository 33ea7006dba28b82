// The notices of the archive operations and of the browser controller: small boxes at
// row 5, column 7 that wait for any key or click. They are all drawn by the browser's
// shared notice box; only the texts live here.
#pragma once

constexpr char NO_WINDOW_TEXT[] = "Not enough memory for a window";

// "No files selected" / "Press any key..." (an empty Zip selection or unzip selection).
void notice_no_files_selected();
// "No filename given" / "Press any key..." (the zip name field left empty).
void notice_no_filename();
// The list file "KVTEMP.$$$" could not be written: nothing is run.
void notice_list_file_failed();
// One line of text above "Press any key...", in alert_attr; the box is as wide as needed.
void notice_problem(const char *text);
