// The 8.3 name table: fitting names, aliases, the same answer every time and from
// every reader, lookups both ways, and DOS <-> host path conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "tests/platform/dos_fixture.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace
{

// One directory listing with the names it must produce. The two lists run in parallel and must be
// equally long, because the test reads dos with the index of host.
struct NamesCase {
    const char *what;
    std::vector<std::string> host; // the directory's entries
    std::vector<std::string> dos;  // the DOS name of each, in the same order
};

std::string dos_of(const DosNameTable &t, const std::string &host)
{
    long i = dos_names_find_host(t, host);
    return i < 0 ? "<none>" : t.names[i].dos;
}

class AliasTest : public ::testing::TestWithParam<NamesCase>
{
};

// Checks both directions for each case: host name to DOS name, then that DOS name in lower case
// back to the same host entry.
TEST_P(AliasTest, NamesAsShownAndBack)
{
    const NamesCase &c = GetParam();
    DosNameTableRef t = dos_names_of_list(c.host);
    ASSERT_EQ(t->names.size(), c.host.size());
    // Entries are found by name and not by position, since the table is in byte order while a case
    // may list its names in another order.
    for (size_t i = 0; i < c.host.size(); i++) {
        EXPECT_EQ(dos_of(*t, c.host[i]), c.dos[i]) << c.what << ": " << c.host[i];
        // Any case of the DOS name leads back to the host entry.
        std::string lower = c.dos[i];
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        long j = dos_names_find_dos(*t, lower.c_str());
        // Has to stop the test here, as j is used as an index on the next line.
        ASSERT_GE(j, 0) << lower;
        EXPECT_EQ(dos_name_host(*t, j), c.host[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AliasTest,
    ::testing::Values(
        NamesCase{"fitting names upper-cased",
                  {"notes.zip", "Makefile", "A.B", "{x}!#$%&.'()"},
                  {"NOTES.ZIP", "MAKEFILE", "A.B", "{X}!#$%&.'()"}},
        NamesCase{"long name with blanks", {"my long notes.text"}, {"MYLONG~1.TEX"}},
        NamesCase{"mixed case collisions go by byte order",
                  {"notes.txt", "Notes.txt", "NOTES.TXT"},
                  {"NOTES~2.TXT", "NOTES~1.TXT", "NOTES.TXT"}},
        NamesCase{"many dots: inner dots leave the base",
                  {"archive.tar.gz", "a.b.c", "data.json", "a."},
                  {"ARCHIV~1.GZ", "AB~1.C", "DATA~1.JSO", "A~1"}},
        NamesCase{
            "leading dots and blanks", {".bashrc", " x.txt", "..."}, {"BASHRC~1", "X~1.TXT", "~1"}},
        // Code page 437 letters, as DOS upper-cased them: Ü is 0x9A, Ä 0x8E, É 0x90,
        // Æ 0x92; ü and the like fit as they are, â and the like become their plain
        // letter in an alias; a character the code page lacks is one '_'.
        NamesCase{"code page 437 letters in fitting names",
                  {"Pl\xc3\xa4ne", "caf\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9",
                   "\xc3\x86"
                   "bler"},
                  {"PL\x8eNE", "CAF\x90.TXT", "\x90T\x90",
                   "\x92"
                   "BLER"}},
        NamesCase{"code page 437 letters in aliases",
                  {"Gem\xc3\xbcse-Plan.txt", "p\xc3\xa2te.txt", "na\xc3\xafve.c\xc3\xb4te",
                   "\xc3\xbf\xc3\xa8s-und-so"},
                  {"GEM\x9aSE~1.TXT", "PATE~1.TXT", "NAIVE~1.COT", "YES-UN~1"}},
        NamesCase{"characters code page 437 lacks, and bytes that are no UTF-8, become _",
                  {"\xc3\x86r\xc3\xb8.txt", "\xe2\x82\xacuro",
                   "Stra\xc3\x9f"
                   "e",
                   "\xc3\x80"
                   "b",
                   "\xff.txt"},
                  {"\x92R_~1.TXT", "_URO~1", "STRA_E~1", "_B~1", "_~1.TXT"}},
        NamesCase{"characters outside the set become _",
                  {"a+b=c.txt", "x[1].dat"},
                  {"A_B_C~1.TXT", "X_1_~1.DAT"}},
        NamesCase{"colliding long names count up",
                  {"longfilename1.txt", "longfilename2.txt", "longfilename3.txt"},
                  {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT"}},
        NamesCase{"fitting names are placed before any alias",
                  {"ABCDEFGHI", "ABCDEF~1", "LONGFI~1.TXT", "longfilename.txt"},
                  {"ABCDEF~2", "ABCDEF~1", "LONGFI~1.TXT", "LONGFI~2.TXT"}},
        NamesCase{"a two-digit number shortens the base",
                  {"verylongname01", "verylongname02", "verylongname03", "verylongname04",
                   "verylongname05", "verylongname06", "verylongname07", "verylongname08",
                   "verylongname09", "verylongname10", "verylongname11"},
                  {"VERYLO~1", "VERYLO~2", "VERYLO~3", "VERYLO~4", "VERYLO~5", "VERYLO~6",
                   "VERYLO~7", "VERYLO~8", "VERYLO~9", "VERYL~10", "VERYL~11"}}),
    [](const ::testing::TestParamInfo<NamesCase> &p) { return "case" + std::to_string(p.index); });

// "x!#$%&'()" has 9 characters before any dot: it needs an alias too.
// A DOS name with code page 437 letters is found however it is given: in code page 437
// (as Kelva writes it) or in UTF-8 (as a shell user types it), in either case; so are the
// wildcards that match it. A character the code page lacks matches nothing.
TEST(DosNames, CodePage437NamesAreFoundInEitherEncodingAndCase)
{
    DosNameTableRef t = dos_names_of_list({"Gem\xc3\xbcse-Plan.txt", "Pl\xc3\xa4ne"});
    struct Case {
        const char *given;
        const char *host; // nullptr: no entry
    } cases[] = {
        {"GEM\x9aSE~1.TXT", "Gem\xc3\xbcse-Plan.txt"},     // code page 437, upper case
        {"gem\x81se~1.txt", "Gem\xc3\xbcse-Plan.txt"},     // code page 437, lower case
        {"GEM\xc3\x9cSE~1.TXT", "Gem\xc3\xbcse-Plan.txt"}, // UTF-8 Ü
        {"gem\xc3\xbcse~1.txt", "Gem\xc3\xbcse-Plan.txt"}, // UTF-8 ü
        {"pl\xc3\xa4ne", "Pl\xc3\xa4ne"},                  // a fitting name, typed
        {"PL\x8e"
         "NE",
         "Pl\xc3\xa4ne"},
        {"GEMUSE~1.TXT", nullptr}, // the plain letter is another name
        {"PL\xe2\x82\xac"
         "NE",
         nullptr}, // € is no letter of the code page
    };
    for (const Case &c : cases) {
        long i = dos_names_find_dos(*t, c.given);
        EXPECT_EQ(i < 0 ? std::string("<none>") : std::string(dos_name_host(*t, i)),
                  c.host ? c.host : "<none>")
            << c.given;
    }
    EXPECT_TRUE(dos_wildcard_match("gem\xc3\xbc*.*", "GEM\x9aSE~1.TXT"));
    EXPECT_TRUE(dos_wildcard_match("PL?NE", "PL\x8eNE"));
    EXPECT_FALSE(dos_wildcard_match("GEMU*.*", "GEM\x9aSE~1.TXT"));
}

// "x!#$%&'()" has 9 characters before any dot: it needs an alias too.
TEST(DosNames, NineCharacterNameGetsAnAlias)
{
    DosNameTableRef t = dos_names_of_list({"x!#$%&'()"});
    // The first six characters stay and ~1 fills the base up to eight. All six are legal in a DOS
    // name, so none turns into _.
    EXPECT_STREQ(t->names[0].dos, "X!#$%&~1");
}

TEST(DosNames, SameNamesWhateverTheOrderAndTheReader)
{
    std::vector<std::string> names = {"my long notes.text",
                                      "My Long Notes.txt",
                                      "MYLONG~1.TEX",
                                      "report 2026.doc",
                                      "report-2026.docx",
                                      "README",
                                      "readme",
                                      ".profile",
                                      "b",
                                      "B"};
    TempTree tree;
    for (const std::string &n : names)
        tree.file(n);
    tree.dir("my long directory");

    DosNameTableRef from_dir = dos_names_of_dir(tree.root.c_str());
    ASSERT_TRUE(from_dir);
    dos_names_forget(tree.root.c_str());
    DosNameTableRef again = dos_names_of_dir(tree.root.c_str());
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    reversed.push_back("my long directory");
    DosNameTableRef from_list = dos_names_of_list(reversed);
    // Views into one buffer, as the reader passes the names of an archive's directory:
    // none of them ends in a NUL there.
    std::string joined;
    for (const std::string &n : reversed)
        joined += n;
    std::vector<std::string_view> views;
    for (size_t at = 0, k = 0; k < reversed.size(); at += reversed[k++].size())
        views.emplace_back(joined.data() + at, reversed[k].size());
    DosNameTableRef from_views = dos_names_of_views(views);

    ASSERT_EQ(from_dir->names.size(), names.size() + 1);
    ASSERT_EQ(from_list->names.size(), names.size() + 1);
    ASSERT_EQ(from_views->names.size(), names.size() + 1);
    for (size_t i = 0; i < from_dir->names.size(); i++) {
        EXPECT_STREQ(dos_name_host(*from_dir, i), dos_name_host(*from_list, i));
        EXPECT_EQ(std::string(dos_name_host(*from_views, i), from_views->names[i].host_length),
                  dos_name_host(*from_dir, i));
        EXPECT_STREQ(from_dir->names[i].dos, again->names[i].dos);
        EXPECT_STREQ(from_dir->names[i].dos, from_list->names[i].dos);
        EXPECT_STREQ(from_dir->names[i].dos, from_views->names[i].dos);
    }
    EXPECT_EQ(dos_of(*from_dir, "my long notes.text"), "MYLONG~2.TEX"); // the fitting one holds ~1
    EXPECT_EQ(dos_of(*from_dir, "MYLONG~1.TEX"), "MYLONG~1.TEX");
    EXPECT_EQ(dos_of(*from_dir, "my long directory"), "MYLONG~1");
}

// Sets a directory's modification time far back, so its table may be cached.
static void age_directory(const std::string &dir)
{
    // Access time first, then modification time. The value is fixed, so two calls leave exactly
    // the same time, which the last part of the next test depends on.
    timespec times[2] = {{946684800, 0}, {946684800, 0}};
    // A failure here only leaves this helper; the calling test runs on, though it is marked as
    // failed.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

TEST(DosNames, ChangedDirectoryIsReadAgain)
{
    TempTree tree;
    tree.file("longfilename-b.txt");
    age_directory(tree.root);
    char dos[DOS_NAME_SIZE];
    // The first lookup builds the table while the directory is old enough for it to be kept, so
    // the lookups after the next file would show a stale answer.
    ASSERT_TRUE(dos_name_of_host(tree.root.c_str(), "longfilename-b.txt", dos));
    EXPECT_STREQ(dos, "LONGFI~1.TXT");
    // A new entry sorting first takes ~1 from now on, whatever was cached.
    tree.file("longfilename-a.txt");
    // Creating the file moved the directory's modification time away from the aged value, and that
    // is enough to notice the change. "-a" sorts before "-b", so the older file moves from ~1 to
    // ~2.
    ASSERT_TRUE(dos_name_of_host(tree.root.c_str(), "longfilename-b.txt", dos));
    EXPECT_STREQ(dos, "LONGFI~2.TXT");
    std::string host;
    ASSERT_TRUE(host_name_of_dos(tree.root.c_str(), "longfi~1.txt", &host));
    EXPECT_EQ(host, "longfilename-a.txt");
    EXPECT_FALSE(host_name_of_dos(tree.root.c_str(), "LONGFI~3.TXT", &host));
    EXPECT_FALSE(host_name_of_dos(tree.root.c_str(), "longfilename-a.txt",
                                  &host)); // host names are not DOS names

    // A change that leaves the modification time as it was is still seen.
    age_directory(tree.root);
    // Builds a table under the aged time. After the next file that time is put back, so comparing
    // modification times alone would find nothing new and still answer with the "-a" file. '0'
    // sorts before 'a', so ~1 must now belong to the new file.
    ASSERT_TRUE(host_name_of_dos(tree.root.c_str(), "LONGFI~1.TXT", &host));
    tree.file("longfilename-0.txt");
    age_directory(tree.root);
    ASSERT_TRUE(host_name_of_dos(tree.root.c_str(), "LONGFI~1.TXT", &host));
    EXPECT_EQ(host, "longfilename-0.txt");
}

TEST(DosNames, TableIsInByteOrderOfTheHostNames)
{
    // Shared prefixes (some longer than the sort's depth budget), high bytes (above any
    // ASCII letter), one name the prefix of another.
    std::vector<std::string> names;
    // A fixed seed gives the same 2000 names on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps on overflow, as the generator needs.
    unsigned seed = 12345;
    for (int i = 0; i < 2000; i++) {
        std::string n = (i % 4 == 0)   ? "Project report "
                        : (i % 4 == 1) ? "project"
                        : (i % 4 == 2) ? ""
                                       : std::string(60, 'x');
        // Appends one to six characters. The upper bits of the seed are used because the low bits
        // of such a generator repeat after a short period.
        int extra = 1 + (int)((seed = seed * 1103515245u + 12345u) >> 16) % 6;
        for (int k = 0; k < extra; k++) {
            seed = seed * 1103515245u + 12345u;
            const char pool[] = "aZ. ~_9\xc3\xa9\xff";
            // sizeof counts the terminating zero of pool; subtracting 1 keeps it from being
            // picked, so no name holds a zero byte.
            n.push_back(pool[(seed >> 16) % (sizeof pool - 1)]);
        }
        names.push_back(n);
    }
    DosNameTableRef t = dos_names_of_list(names);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end()); // std::string compares bytes as unsigned
    // Short names come up more than once, and the table lists each only once. unique removes only
    // neighbours, so the sort has to come first.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    // The empty prefix followed by one or two dots can produce these two, which the table leaves
    // out.
    std::erase_if(expected, [](const std::string &n) { return n == "." || n == ".."; });
    ASSERT_EQ(t->names.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(dos_name_host(*t, i), expected[i]) << i;
    // Every entry has a DOS name of its own.
    std::set<std::string> seen;
    for (const DosName &n : t->names) {
        ASSERT_NE(n.dos[0], 0);
        // insert reports false when the name is already in the set, which means two host entries
        // share one DOS name.
        EXPECT_TRUE(seen.insert(n.dos).second) << n.dos;
    }
}

TEST(DosNames, UnreadableDirectoryHasNoTable)
{
    TempTree tree;
    // A missing path and a plain file both give a null table, not an empty one, so callers can
    // tell failure from an empty directory.
    EXPECT_EQ(dos_names_of_dir(tree.path("missing").c_str()), nullptr);
    tree.file("plain");
    EXPECT_EQ(dos_names_of_dir(tree.path("plain").c_str()), nullptr);
}

// ---- paths ---------------------------------------------------------------------------

TEST(DosPaths, DosPathLeadsToTheHostEntryAndBack)
{
    TempTree tree;
    tree.dir("home/projects-2026/Sub Dir");
    tree.file("home/projects-2026/notes.txt", "x");
    tree.file("home/projects-2026/Sub Dir/Long File Name.json");
    tree.dir("c");
    // The working directory is set to the root of C: before dos_init, the same order
    // install_tree_as_c uses.
    if (chdir(tree.path("c").c_str()) != 0)
        FAIL();
    dos_init(test_drive_table({{'C', tree.path("c")}, {'D', tree.path("home")}}));

    // "projects-2026" is too long and becomes PROJEC~1; "Sub Dir" would fit by length, but its
    // blank is dropped and the name needs an alias, SUBDIR~1. Letter case, forward slashes and "."
    // or ".." parts make no difference to the result.
    struct {
        const char *dos;
        const char *host; // relative to the tree
    } cases[] = {
        {"D:\\PROJEC~1\\NOTES.TXT", "home/projects-2026/notes.txt"},
        {"d:\\projec~1\\notes.txt", "home/projects-2026/notes.txt"},
        {"D:\\PROJEC~1\\SUBDIR~1\\LONGFI~1.JSO", "home/projects-2026/Sub Dir/Long File Name.json"},
        {"D:/PROJEC~1/./SUBDIR~1/../NOTES.TXT", "home/projects-2026/notes.txt"},
        {"D:\\..\\..\\PROJEC~1", "home/projects-2026"}, // ".." stops at the root
        {"D:\\", "home"},
        {"D:", "home"}, // the drive's current directory
    };
    for (auto &c : cases) {
        std::string host;
        ASSERT_TRUE(dos_to_host(c.dos, &host)) << c.dos;
        EXPECT_EQ(host, tree.path(c.host)) << c.dos;
    }
    std::string dos;
    ASSERT_TRUE(
        host_to_dos(tree.path("home/projects-2026/Sub Dir/Long File Name.json").c_str(), &dos));
    EXPECT_EQ(dos, "D:\\PROJEC~1\\SUBDIR~1\\LONGFI~1.JSO");
    ASSERT_TRUE(host_to_dos(tree.path("home").c_str(), &dos));
    // The root of a drive keeps its backslash, although the host path has no slash at its end.
    EXPECT_EQ(dos, "D:\\");

    std::string host;
    EXPECT_FALSE(dos_to_host("D:\\PROJEC~1\\MISSING.TXT", &host));
    // With the third argument true the last part may be missing; its name then goes into the host
    // path as given. The same kind of path without the argument is refused just above.
    ASSERT_TRUE(dos_to_host("D:\\PROJEC~1\\NEW.TXT", &host, true));
    EXPECT_EQ(host, tree.path("home/projects-2026/NEW.TXT"));
    EXPECT_FALSE(dos_to_host("D:\\MISSING\\NEW.TXT", &host, true)); // only the last may be new
    EXPECT_FALSE(dos_to_host("E:\\", &host));                       // not mapped
    // New names are allowed in this call, so it is the length of 133 characters that makes it fail
    // and not the missing entry.
    EXPECT_FALSE(dos_to_host(("D:\\" + std::string(130, 'A')).c_str(), &host, true)); // too long
    EXPECT_FALSE(host_to_dos("/elsewhere/entirely", &dos));
}

} // namespace
