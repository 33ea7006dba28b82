// How the archivers show a name or a path on the terminal.
//
// Names come from archives and from directories that strangers fill, so they may hold
// bytes that a terminal obeys: C0 controls and DEL (ESC starts a sequence that can
// retitle the window, write the clipboard or repaint the screen), C1 controls
// (U+0080-U+009F, which some terminals take as ESC + a letter), bidirectional
// overrides and isolates that reorder what follows (U+202A-U+202E, U+2066-U+2069),
// and other invisible format characters; and bytes that are no UTF-8 at all. Every
// name or path the programs print goes through shown_name, which writes each such
// character as a visible escape and leaves everything else as it is:
//   a byte below 0x20, DEL, or a byte that is no part of valid UTF-8:  \x1b  \x7f  \xe9
//   a C1 control, a format character, a line or paragraph separator:  \u0085  \u202e
//   the same above U+FFFF:                                           \U000e0041
// A backslash is shown as it is, so the result is itself left unchanged by the
// filter: a text that holds names already shown may go through it again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The name as shown: only printable characters (see above).
std::string shown_name(std::string_view raw);

// shown_name, and when that is longer than max_bytes, its beginning and its end
// joined by "...", cut only between characters or escapes, at most max_bytes long
// (max_bytes at least 16). For messages, where the reason after the name must stay.
std::string shown_name_cut(std::string_view raw, size_t max_bytes);

// True when shown_name leaves the text as it is.
bool name_is_plain(std::string_view raw);
