// Both sides of the contract at once: what the real archivers write and read, against what
// the front end reads and writes.
//   - pkunzip.exe's -vb listing, made by the command a selective Unzip runs, read by the
//     front end's listing reader: the members the user is offered;
//   - the list file written by the front end's writer from the names the user marked, read
//     by pkzip.exe (what it archives) and by pkunzip.exe (what it extracts).
// The programs run from drive D: (the build's program directory), the work from drive C:.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/list_file.h"
#include "archive/listing.h"
#include "archive/run_tool.h"
#include "browser/lists.h"
#include "contract/archivers.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace
{

constexpr char PKZIP[] = "D:\\pkzip.exe";
constexpr char PKUNZIP[] = "D:\\pkunzip.exe";

// Each file's content is its own name, so what comes out shows where it came from.
void make_files(const fs::path &dir, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << name;
    }
}

std::string content(const fs::path &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const char *program, std::vector<const char *> args)
{
    return dos_exec(program, args.data(), int(args.size()));
}

// The files below dir (relative paths) other than the list file, each with its content.
std::set<std::string> files_below(const fs::path &dir)
{
    std::set<std::string> found;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != LIST_FILE_NAME)
            found.insert(fs::relative(e.path(), dir).string() + "=" + content(e.path()));
    return found;
}

class Contract : public ::testing::Test
{
protected:
    fs::path root, old_cwd;
    DriveTable drives{};
    void SetUp() override
    {
        old_cwd = fs::current_path();
        char tmpl[] = "/tmp/kelva-contract-XXXXXX";
        root = mkdtemp(tmpl);
        drives.host[2] = root.string();
        drives.host[3] = KELVA_BIN_DIR;
        drives.count = 26;
        dos_set_exec_recorder(nullptr);
    }
    void TearDown() override
    {
        release_list_file();
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    // A directory of root, made current for the process and the DOS layer.
    fs::path enter(const char *name)
    {
        fs::path dir = root / name;
        fs::create_directories(dir);
        fs::current_path(dir);
        dos_init(drives);
        return dir;
    }
    // What pkunzip.exe extracts of the whole archive into the new directory into (entered).
    std::set<std::string> extracted(const fs::path &archive, const char *into)
    {
        fs::path out = enter(into);
        fs::copy_file(archive, out / "ARCHIVE.ZIP");
        EXPECT_EQ(run(PKUNZIP, {switch_word(PKUNZIP_EXTRACT).text, END_OF_SWITCHES, "ARCHIVE"}), 0);
        fs::remove(out / "ARCHIVE.ZIP");
        return files_below(out);
    }
};

// The member list as the user sees it: each entry's 14 characters, blank-padded.
std::set<std::string> offered(const Listing &listing)
{
    std::set<std::string> names;
    for (int i = 0; i < listing.member_count; i++)
        names.insert(std::string(listing.members[i]->text, LIST_NAME_WIDTH));
    return names;
}

std::string padded(const std::string &name)
{
    return name + std::string(LIST_NAME_WIDTH - name.size(), ' ');
}

// The listing of archive NAME as a selective Unzip makes it: pkunzip.exe's output in the
// claimed list file, read back by the listing reader.
ListingResult list_archive(const char *name, Listing *listing)
{
    EXPECT_EQ(claim_list_file(), 0);
    std::string command = std::string(PKUNZIP) + " " + PKUNZIP_LISTING + " " + END_OF_SWITCHES +
                          " " + name + " > " + LIST_FILE_IN_COMMANDS.text;
    EXPECT_EQ(dos_run_command(command.c_str()), 0) << command;
    return read_listing(LIST_FILE_NAME, listing);
}

void mark(FileList files, int count, const std::set<std::string> &names)
{
    for (int i = 0; i < count; i++)
        if (names.count(std::string(files[i]->text, LIST_NAME_WIDTH)))
            files[i]->text[MARK_BYTE] = MARK;
}

struct ListingCase {
    const char *label;
    std::vector<std::string> files;
    bool tree; // zipped as Kelva zips a whole tree (-rp), else the files named "*.*"
    ListingResult result;
    std::set<std::string> members; // offered, for ListingResult::ok
};

class ListingOfPkunzip : public Contract, public ::testing::WithParamInterface<ListingCase>
{
};

// The archive is called "-T": both programs must take it as a name after the end of the
// switches.
TEST_P(ListingOfPkunzip, IsReadAsTheMembersTheUserIsOffered)
{
    const ListingCase &c = GetParam();
    fs::path work = enter("WORK");
    make_files(work, c.files);
    if (c.tree)
        ASSERT_EQ(run(PKZIP, {switch_word(PKZIP_RECURSE, PKZIP_KEEP_PATHS).text, EXCLUDE_TEMP_FILES,
                              END_OF_SWITCHES, "-T"}),
                  0);
    else
        ASSERT_EQ(run(PKZIP, {switch_word(PKZIP_ADD).text, END_OF_SWITCHES, "-T", "*.*"}), 0);
    ASSERT_TRUE(fs::exists(work / "-T.zip"));

    Listing listing;
    EXPECT_EQ(list_archive("-T", &listing), c.result);
    if (c.result == ListingResult::ok) {
        EXPECT_EQ(offered(listing), c.members);
        EXPECT_EQ(listing.member_count, int(c.members.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingOfPkunzip,
    ::testing::Values(
        // DOS forms as the user sees them: a long name by its alias, 8.3 names in capitals,
        // the widest (12 characters) leaving the mark byte blank.
        ListingCase{"flat",
                    {"notes.txt", "ABCDEFGH.TXT", "a long name.text", "README"},
                    false,
                    ListingResult::ok,
                    {padded("NOTES.TXT"), padded("ABCDEFGH.TXT"), padded("ALONGN~1.TEX"),
                     padded("README")}},
        // A tree kept with its paths: the members under a directory are seen.
        ListingCase{"tree", {"top.txt", "sub/inner.txt"}, true, ListingResult::has_directory, {}}),
    [](const ::testing::TestParamInfo<ListingCase> &case_info) { return case_info.param.label; });

// Zip: the files the user marked in the browser, by the names shown there, handed to
// pkzip.exe in the list file as run_tool does ("-a -en", the end of switches, the name,
// " @kvtemp.$$$"). The archive holds those files, and no other.
TEST_F(Contract, PkzipArchivesTheMarkedFiles)
{
    fs::path work = enter("WORK");
    make_files(work, {"notes.txt", "a long name.text", "other.txt", "README"});
    FileList files = {};
    int count = scan_files(files, "*.*");
    ASSERT_EQ(count, 4);
    mark(files, count, {padded("NOTES.TXT"), padded("ALONGN~1.TEX")});
    EXPECT_EQ(write_list_file(files, count), 2);
    free_file_list(files);
    std::string zip_switches = std::string(switch_word(PKZIP_ADD).text) + " " +
                               switch_word(PKZIP_LEVEL, PKZIP_LEVEL_NORMAL).text;
    EXPECT_EQ(run(PKZIP, {zip_switches.c_str(), END_OF_SWITCHES, "PICKED", LIST_ARGUMENT}), 0);
    release_list_file();

    EXPECT_EQ(extracted(work / "PICKED.zip", "OUT"),
              (std::set<std::string>{"a long name.text=a long name.text", "notes.txt=notes.txt"}));
}

// A selective Unzip: members marked in the member list the listing gave, handed to
// pkunzip.exe in the list file; only those come out, under their real names.
TEST_F(Contract, PkunzipExtractsTheMarkedMembers)
{
    fs::path work = enter("WORK");
    make_files(work, {"notes.txt", "a long name.text", "other.txt", "README"});
    ASSERT_EQ(run(PKZIP, {switch_word(PKZIP_ADD).text, END_OF_SWITCHES, "ALL", "*.*"}), 0);

    fs::path out = enter("OUT");
    fs::copy_file(work / "ALL.zip", out / "ALL.zip");
    Listing listing;
    ASSERT_EQ(list_archive("ALL", &listing), ListingResult::ok);
    mark(listing.members, listing.member_count, {padded("README"), padded("ALONGN~1.TEX")});
    EXPECT_EQ(write_list_file(listing.members, listing.member_count), 2);
    EXPECT_EQ(
        run(PKUNZIP, {switch_word(PKUNZIP_EXTRACT).text, END_OF_SWITCHES, "ALL", LIST_ARGUMENT}),
        0);
    release_list_file();
    fs::remove(out / "ALL.zip");
    EXPECT_EQ(files_below(out),
              (std::set<std::string>{"README=README", "a long name.text=a long name.text"}));
}

// Names with letters of code page 437 ("Gemüse-Plan.txt", "Pläne.txt") are shown, and
// written into the list file, in code page 437 (GEMÜSE~1.TXT with Ü as 0x9A, PLÄNE.TXT
// with Ä as 0x8E). pkzip.exe finds the files by them, pkunzip.exe's listing gives the same
// names back (in UTF-8, which the listing reader turns into code page 437), and the
// members marked there come out under their real names.
TEST_F(Contract, CodePage437NamesGoThroughTheListFileBothWays)
{
    const std::string gemuese = "Gem\xc3\xbcse-Plan.txt", plaene = "Pl\xc3\xa4ne.txt";
    const std::string gemuese_dos = padded("GEM\x9aSE~1.TXT"), plaene_dos = padded("PL\x8eNE.TXT");
    fs::path work = enter("WORK");
    make_files(work, {gemuese, plaene, "other.txt"});
    FileList files = {};
    int count = scan_files(files, "*.*");
    ASSERT_EQ(count, 3);
    std::set<std::string> shown;
    for (int i = 0; i < count; i++)
        shown.insert(std::string(files[i]->text, LIST_NAME_WIDTH));
    EXPECT_EQ(shown, (std::set<std::string>{gemuese_dos, plaene_dos, padded("OTHER.TXT")}));
    mark(files, count, {gemuese_dos, plaene_dos});
    EXPECT_EQ(write_list_file(files, count), 2);
    free_file_list(files);
    EXPECT_EQ(run(PKZIP, {switch_word(PKZIP_ADD).text, END_OF_SWITCHES, "UMLAUTE", LIST_ARGUMENT}),
              0);
    release_list_file();
    EXPECT_EQ(extracted(work / "UMLAUTE.zip", "ALL"),
              (std::set<std::string>{gemuese + "=" + gemuese, plaene + "=" + plaene}));

    fs::path out = enter("SOME");
    fs::copy_file(work / "UMLAUTE.zip", out / "UMLAUTE.zip");
    Listing listing;
    ASSERT_EQ(list_archive("UMLAUTE", &listing), ListingResult::ok);
    EXPECT_EQ(offered(listing), (std::set<std::string>{gemuese_dos, plaene_dos}));
    mark(listing.members, listing.member_count, {gemuese_dos});
    EXPECT_EQ(write_list_file(listing.members, listing.member_count), 1);
    EXPECT_EQ(run(PKUNZIP,
                  {switch_word(PKUNZIP_EXTRACT).text, END_OF_SWITCHES, "UMLAUTE", LIST_ARGUMENT}),
              0);
    release_list_file();
    fs::remove(out / "UMLAUTE.zip");
    EXPECT_EQ(files_below(out), (std::set<std::string>{gemuese + "=" + gemuese}));
}

} // namespace
