// The name filter of the archivers' output and the messages built on it: what a
// terminal would obey comes out as visible escapes, everything else unchanged, and a
// long name is cut so that the reason after it stays.
#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Both texts are std::string, not char pointers, so a row can carry a NUL byte and compare it by
// length.
struct Case {
    const char *what;
    std::string raw, shown;
};

const Case CASES[] = {
    {"plain ASCII", "notes.txt", "notes.txt"},
    {"UTF-8 letters and a backslash", "Ünïcode\\ 名前.txt", "Ünïcode\\ 名前.txt"},
    {"title sequence", "\x1b]2;owned\x07.txt", "\\x1b]2;owned\\x07.txt"},
    {"clipboard write", "\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
    {"screen clear", "\x1b[2J", "\\x1b[2J"},
    {"line end, tab, DEL", "a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
    {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
    {"C1 CSI as UTF-8",
     "x\xc2\x9b"
     "2J",
     "x\\u009b2J"},
    {"right-to-left override",
     "invoice\xe2\x80\xae"
     "exe.pdf",
     "invoice\\u202eexe.pdf"},
    {"isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
    {"zero width space, BOM, soft hyphen", "a\xe2\x80\x8b\xef\xbb\xbf\xc2\xad",
     "a\\u200b\\ufeff\\u00ad"},
    {"line separator",
     "a\xe2\x80\xa8"
     "b",
     "a\\u2028b"},
    {"tag character above U+FFFF", "\xf3\xa0\x81\x81", "\\U000e0041"},
    {"Latin-1 byte (no UTF-8)", "caf\xe9", "caf\\xe9"},
    {"bare C1 byte",
     "\x9b"
     "2J",
     "\\x9b2J"},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"cut sequence at the end", "ab\xe2\x80", "ab\\xe2\\x80"},
    {"emoji stays", "\xf0\x9f\x93\x81 dir", "\xf0\x9f\x93\x81 dir"},
};

TEST(NamesShown, EscapesWhatATerminalWouldObeyAndNothingElse)
{
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        std::string shown = shown_name(c.raw);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown_name(shown), shown); // shown text passes the filter unchanged
        // The quick check must agree with the filter: a name is plain exactly when filtering
        // changes nothing.
        EXPECT_EQ(name_is_plain(c.raw), shown == c.raw);
        for (unsigned char ch : shown)
            EXPECT_TRUE(ch >= 0x20 && ch != 0x7f);
    }
}

TEST(NamesShown, CutKeepsBothEndsAndWholeCharacters)
{
    // Shown in full this takes 250 + 4 + 300 + 6 + 250 = 810 bytes, so even the limit of 512
    // forces a cut.
    std::string raw = std::string(250, 'a') + "\x1b";
    for (int i = 0; i < 150; i++)
        raw += "é";
    raw += "\xe2\x80\xae" + std::string(250, 'z');
    for (size_t max : {16u, 100u, 101u, 102u, 103u, 512u}) {
        SCOPED_TRACE(max);
        std::string cut = shown_name_cut(raw, max);
        EXPECT_LE(cut.size(), max);
        EXPECT_GE(cut.size(), max - 8); // whole characters: a few bytes short at most
        EXPECT_NE(cut.find("..."), std::string::npos);
        EXPECT_EQ(cut.substr(0, 5), "aaaaa");
        EXPECT_EQ(cut.substr(cut.size() - 5), "zzzzz");
        EXPECT_EQ(shown_name(cut), cut); // nothing cut inside an escape or a character
    }
    // Under the limit nothing is cut, but the escape is still applied: 6 bytes become 9.
    EXPECT_EQ(shown_name_cut("short\x1b", 512), "short\\x1b");
}

TEST(Messages, LongNameIsCutAndTheReasonStays)
{
    messages_set_program("pkzip");
    // The escape sequence sits near the end of the path, in the part a cut has to keep.
    std::string path = "/tmp/" + std::string(5000, 'd') + "/\x1b[2Jfile";
    testing::internal::CaptureStderr();
    report_errno(path.c_str(), ENOSPC);
    report_error("%s: cannot write the archive: %s (the old archive is unchanged)", path.c_str(),
                 "No space left on device");
    std::string err = testing::internal::GetCapturedStderr();
    size_t first_end = err.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    // The first message is taken without its line feed, while the second keeps its own, which the
    // search below relies on.
    std::string first = err.substr(0, first_end), second = err.substr(first_end + 1);
    EXPECT_EQ(first.substr(0, 12), "pkzip: /tmp/");
    // The 64 spare bytes cover what surrounds the name: "pkzip: " takes 7 and ": No space left on
    // device" 25.
    EXPECT_LE(first.size(), MESSAGE_NAME_MAX + 64);
    EXPECT_NE(first.find("\\x1b[2Jfile: No space left on device"), std::string::npos) << first;
    EXPECT_LE(second.size(), MESSAGE_MAX + 16);
    EXPECT_NE(second.find("(the old archive is unchanged)\n"), std::string::npos);
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

} // namespace
