// The pieces of pkunzip.exe that decide without touching an archive: which member
// names are safe and how they split, which link targets stay inside, the DOS forms
// of member names, the shortened numbers of the listing, and member selection.
#include <gtest/gtest.h>

#include <zlib.h>

#include <deque>

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/extract/extract.h"
#include "tools/reader/zipread.h"
#include "tools/pkunzip/pkunzip.h"

namespace
{

struct NameCase {
    const char *name;
    bool is_dir, keep_dirs;
    bool ok;
    const char *dirs; // joined by '|'
    const char *leaf;
};

std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (size_t i = 0; i < v.size(); i++)
        s += (i ? "|" : "") + v[i];
    return s;
}

TEST(ExtractSplitName, SafeNamesSplitAndUnsafeOnesAreRefused)
{
    const NameCase cases[] = {
        {"a.txt", false, true, true, "", "a.txt"},
        {"docs/sub/a.txt", false, true, true, "docs|sub", "a.txt"},
        {"docs/sub/a.txt", false, false, true, "", "a.txt"},
        {"./docs//a.txt", false, true, true, "docs", "a.txt"},
        {"docs/sub/", true, true, true, "docs|sub", ""},
        {"docs/sub/", true, false, true, "", ""},
        {"./", true, true, true, "", ""},
        {"..", false, true, false, "", ""},
        {"../a.txt", false, false, false, "", ""}, // refused even when flattened
        {"docs/../../a.txt", false, true, false, "", ""},
        {"docs/../a.txt", false, true, false, "", ""},
        {"/etc/passwd", false, true, false, "", ""},
        {"C:evil", false, true, false, "", ""},
        {"c:/evil", false, true, false, "", ""},
        {"a\\b", false, true, true, "", "a\\b"}, // an ordinary character on Linux
        {"d/..\\b", false, true, true, "d", "..\\b"},
        {"line\nbreak", false, true, true, "", "line\nbreak"}, // kept, shown escaped
        {"", false, true, false, "", ""},
        {"./", false, true, false, "", ""},
        {"...", false, true, true, "", "..."},
        {"ab:c", false, true, true, "", "ab:c"}, // a colon later is an ordinary character
    };
    for (const NameCase &c : cases) {
        ExtractPath p;
        std::string why;
        bool ok = extract_split_name(c.name, c.is_dir, c.keep_dirs, &p, &why);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok && c.ok) {
            EXPECT_EQ(joined(p.dirs), c.dirs) << c.name;
            EXPECT_EQ(p.leaf, c.leaf) << c.name;
        } else if (!ok) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

TEST(ExtractLinkTarget, StaysInside)
{
    struct {
        const char *target;
        size_t depth;
        bool ok;
    } cases[] = {
        {"a.txt", 0, true},      {"sub/a.txt", 0, true},
        {"../a.txt", 1, true},   {"../a.txt", 0, false},
        {"../../a", 1, false},   {"x/../../a", 1, true},
        {"x/../../a", 0, false}, {"/etc/passwd", 3, false},
        {"", 0, false},          {"a\\..\\..\\b", 0, false},
        {".", 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extract_link_target_ok(c.target, c.depth), c.ok) << c.target << " " << c.depth;
}

TEST(ExtractOrder, OnlyDisjointPathsMayBeWrittenInAnyOrderAndLinksOnlyAfterThem)
{
    using O = ExtractOrder;
    struct Case {
        const char *names; // '|' between members; a trailing '/' is a directory, '@' a link
        bool keep_dirs;
        O order;
    };
    const Case cases[] = {
        {"a.txt|b.txt|d/c.txt|d/", true, O::any},
        {"dup.txt|x|dup.txt", true, O::archive},    // written twice: the last one wins
        {"a/dup.txt|b/dup.txt", false, O::archive}, // the same leaf once the folders go
        {"a/dup.txt|b/dup.txt", true, O::any},
        {"a|a/b.txt", true, O::archive}, // a file where a directory is needed
        {"a/b.txt|a", true, O::archive},
        {"a/b/|a/b", true, O::archive},
        {"a|a/b.txt", false, O::any},       // without -d only the leaves count
        {"../up.txt|up.txt", true, O::any}, // refused names are refused in any order
        // A link decides what later members may do: none may meet its place.
        {"lnk@|other.txt|d/x.txt", true, O::links_last},
        {"d/lnk@|d/x.txt|d/", true, O::links_last}, // sharing a directory is no clash
        {"d@|d/x.txt", true, O::archive},           // through the link, or made first
        {"d/x.txt|d@", true, O::archive},
        {"d@|d/", true, O::archive},
        {"l@|l", true, O::archive}, // a link and a file at one place
        {"l|l@", true, O::archive},
        {"l/x@|l", true, O::archive},        // a file where the link needs a directory
        {"l@|l/x@|l@", true, O::links_last}, // links among themselves keep their order
        {"a/l@|b/l", false, O::archive},     // -e: the same leaf
    };
    for (const Case &c : cases) {
        ZipArchive archive{};
        std::deque<std::string> names; // the members' names point into these
        std::string rest = c.names;
        while (!rest.empty()) {
            size_t bar = rest.find('|');
            std::string name = rest.substr(0, bar);
            rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
            ZipMember m{};
            m.is_symlink = name.back() == '@';
            if (m.is_symlink)
                name.pop_back();
            m.is_dir = name.back() == '/';
            m.name = names.emplace_back(name);
            archive.members.push_back(m);
        }
        std::vector<bool> chosen(archive.members.size(), true);
        EXPECT_EQ(extract_order(archive, chosen, c.keep_dirs), c.order)
            << c.names << (c.keep_dirs ? " -d" : " -e");
    }
}

TEST(ExtractExitCombined, FailureOverWarningAndTheEarlierMemberFirst)
{
    constexpr int OK = TOOL_EXIT_OK, WARN = TOOL_EXIT_WARNING, BAD = TOOL_EXIT_BAD_ARCHIVE,
                  DATA = TOOL_EXIT_DATA, WRITE = TOOL_EXIT_WRITE;
    constexpr uint64_t AFTER = EXTRACT_AFTER_MEMBERS;
    struct Case {
        ExitCause first, second;
        ExitCause kept;
    };
    const Case cases[] = {
        {{OK, AFTER}, {OK, 3}, {OK, 3}},
        {{OK, AFTER}, {WARN, 7}, {WARN, 7}},
        {{WARN, 2}, {DATA, 9}, {DATA, 9}}, // a failure over a warning, whatever its place
        {{DATA, 9}, {WARN, 2}, {DATA, 9}},
        {{DATA, 9}, {BAD, 4}, {BAD, 4}}, // of two failures the earlier member's
        {{BAD, 4}, {DATA, 9}, {BAD, 4}},
        {{DATA, 5}, {WRITE, 5}, {DATA, 5}}, // one member's first
        {{WRITE, AFTER}, {DATA, 0}, {DATA, 0}},
    };
    for (const Case &c : cases) {
        ExitCause got = extract_exit_combined(c.first, c.second);
        EXPECT_EQ(got.code, c.kept.code)
            << c.first.code << "@" << c.first.at << " then " << c.second.code << "@" << c.second.at;
        EXPECT_EQ(got.at, c.kept.at);
        // Either order of arrival gives the same code, unless one member gave both.
        if (c.first.at != c.second.at) {
            EXPECT_EQ(extract_exit_combined(c.second, c.first).code, c.kept.code);
        }
    }
}

TEST(ExtractPrintable, ControlBytesHidden)
{
    EXPECT_EQ(shown_name("a\x1b[2Jb\n"), "a\\x1b[2Jb\\x0a");
}

TEST(ZipreadDosForms, PerDirectoryOfTheArchive)
{
    std::vector<std::string> names = {"notes.txt",           "my long notes.text",
                                      "my long notes.text2", "Docs/",
                                      "Docs/read me.txt",    "Docs/x",
                                      "long directory/a",    "NOTES.TXT"};
    std::vector<std::string> forms = zipread_dos_forms_of(names);
    ASSERT_EQ(forms.size(), names.size());
    EXPECT_EQ(forms[1], "MYLONG~1.TEX");
    EXPECT_EQ(forms[2], "MYLONG~2.TEX");
    EXPECT_EQ(forms[3], "DOCS/");
    EXPECT_EQ(forms[4], "DOCS/README~1.TXT");
    EXPECT_EQ(forms[5], "DOCS/X");
    EXPECT_EQ(forms[6], "LONGDI~1/A");
    // "NOTES.TXT" sorts before "notes.txt": it keeps the name, the other gets an alias.
    EXPECT_EQ(forms[7], "NOTES.TXT");
    EXPECT_EQ(forms[0], "NOTES~1.TXT");
}

// A central entry's name as stored, read by its flags, host and Unicode path field.
TEST(ZipreadNameOf, FlagsHostAndUnicodeField)
{
    constexpr uint16_t UTF8 = 0x0800;
    constexpr uint8_t DOS = 0, AMIGA = 1, UNIX = 3, NTFS = 10, OSX = 19;
    struct Case {
        std::string raw;
        uint16_t flags;
        uint8_t host;
        std::string field_name; // empty: no Unicode path field
        bool field_crc_right;
        bool ok;
        std::string name;
    };
    const Case cases[] = {
        {"plain/name.txt", 0, DOS, "", true, true, "plain/name.txt"},
        {"dos\\sub\\a.txt", 0, DOS, "", true, true, "dos/sub/a.txt"},
        {"..\\up.txt", 0, NTFS, "", true, true, "../up.txt"},
        {"d\\caf\xc3\xa9", UTF8, DOS, "", true, true, "d/caf\xc3\xa9"},
        // A '\\' stays a character in a name from Unix or another system that is not DOS
        // or Windows, in one that also holds '/', and in one in a code page (where 0x5C
        // may be the second byte of a character: code page 932's 0x95 0x5C).
        {"unix\\keeps", 0, UNIX, "", true, true, "unix\\keeps"},
        {"d/a\\b.txt", 0, DOS, "", true, true, "d/a\\b.txt"},
        {"\x95\\.txt", 0, DOS, "", true, true, "\xc3\xb2\\.txt"},
        {"\x95\\\x82\xbe/x.txt", 0, DOS, "", true, true, "\xc3\xb2\\\xc3\xa9\xe2\x95\x9b/x.txt"},
        {"amiga\\x", 0, AMIGA, "", true, true, "amiga\\x"},
        {"X.TXT", 0, DOS, "dir\\caf\xc3\xa9", true, true, "dir/caf\xc3\xa9"}, // Unicode field
        {"caf\xc3\xa9", 0, DOS, "", true, true, "caf\xc3\xa9"},               // reads as UTF-8
        {"caf\x82", 0, DOS, "", true, true, "caf\xc3\xa9"},                   // code page 437
        {"\x01x", 0, DOS, "", true, true,
         "\xe2\x98\xba"
         "x"},                                           // a control byte's glyph
        {"caf\x82", 0, UNIX, "", true, true, "caf\x82"}, // the bytes as stored
        {"caf\x82", 0, OSX, "", true, true, "caf\x82"},
        {std::string("a\0b", 3), 0, UNIX, "", true, true, "a"}, // ends at a NUL
        {std::string("a\0b", 3), 0, DOS, "", true, true,
         "a\xe2\x80\x87"
         "b"},
        {"caf\x82", UTF8, DOS, "", true, false, ""}, // flagged, not UTF-8
        {"caf\xc3\xa9", UTF8, DOS, "", true, true, "caf\xc3\xa9"},
        {"CAF~1.TXT", 0, DOS, "caf\xc3\xa9.txt", true, true, "caf\xc3\xa9.txt"},
        {"CAF~1.TXT", 0, UNIX, "caf\xc3\xa9.txt", true, true, "caf\xc3\xa9.txt"},
        {"CAF~1.TXT", 0, DOS, "caf\xc3\xa9.txt", false, true, "CAF~1.TXT"}, // written for another
        {"CAF~1.TXT", 0, DOS, "bad\x82", true, true, "CAF~1.TXT"},          // not UTF-8
    };
    for (const Case &c : cases) {
        const auto *raw = reinterpret_cast<const unsigned char *>(c.raw.data());
        std::vector<unsigned char> field;
        if (!c.field_name.empty()) {
            uint32_t crc =
                uint32_t(crc32(0, raw, uInt(c.raw.size()))) ^ (c.field_crc_right ? 0 : 1);
            field = {1, uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
            field.insert(field.end(), c.field_name.begin(), c.field_name.end());
        }
        std::string name = "old";
        bool ok = zipread_name_of(raw, c.raw.size(), c.flags, c.host,
                                  field.empty() ? nullptr : field.data(), field.size(), &name);
        EXPECT_EQ(ok, c.ok) << c.raw;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.raw;
        }
    }
}

TEST(ListingNumber, ShortenedNeverWider)
{
    EXPECT_EQ(listing_number(0, 8), "0");
    EXPECT_EQ(listing_number(99999999, 8), "99999999");
    EXPECT_EQ(listing_number(100000000, 8), "97656K");
    EXPECT_EQ(listing_number(5ull << 40, 8), "5242880M");
    EXPECT_EQ(listing_number(~0ull, 8), "16383P");
    for (uint64_t v = 1; v < (1ull << 63); v *= 3)
        EXPECT_LE(listing_number(v, 8).size(), 8u) << v;
}

TEST(SelectMatches, DosFormsRealNamesAndWildcards)
{
    struct {
        const char *pattern, *real, *dos;
        bool hit;
    } cases[] = {
        {"MYLONG~1.TEX", "my long notes.text", "MYLONG~1.TEX", true},
        {"mylong~1.tex", "my long notes.text", "MYLONG~1.TEX", true},
        {"my long notes.text", "my long notes.text", "MYLONG~1.TEX", true},
        {"*.TEX", "my long notes.text", "MYLONG~1.TEX", true},
        {"*.txt", "my long notes.text", "MYLONG~1.TEX", false},
        {"*.text", "my long notes.text", "MYLONG~1.TEX", true},
        {"NOTES", "notes.txt", "NOTES.TXT", false},
        {"*", "notes.txt", "NOTES.TXT", true},
        {"README.TXT", "docs/readme.txt", "DOCS/README.TXT", true},
        {"DOCS/README.TXT", "docs/readme.txt", "DOCS/README.TXT", true},
        {"other/readme.txt", "docs/readme.txt", "DOCS/README.TXT", false},
        {"docs/*", "docs/readme.txt", "DOCS/README.TXT", true},
        {"docs/*", "docs/sub/readme.txt", "DOCS/SUB/README.TXT", false},
        {"DOCS", "docs/", "DOCS/", true},
        {"A?.ZIP", "ab.zip", "AB.ZIP", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(select_matches(c.pattern, c.real, c.dos), c.hit) << c.pattern << " " << c.real;
}

} // namespace
