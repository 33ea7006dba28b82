// Kelva's Unzip over the hostile archives: the unzip options on the in-memory screen,
// with the real pkunzip.exe making the contents listing (no recorder). Each archive has
// one outcome of "SELECT files": the member list with the members' DOS names (all of
// them marked, they reach the list file in listing order), the directory menu (Enter
// takes "Unzip ALL"), or the notice that the listing is not readable with the tool's own
// first line (Enter answers it, nothing runs). Whatever the archive, nothing but the
// list file appears beside the archive, and it goes when released.
#include "archive/list_file.h"
#include "archive/unzip_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "testkit/test_backend.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace
{

enum class Shown {
    members,        // the member list, the names given
    directory_menu, // a member stored under a directory: the directory menu
    not_readable,   // the notice, with the tool's first line given
};

struct HostileCase {
    const char *fixture;
    Shown shown;
    std::vector<std::string> names; // members: the DOS names listed
    const char *said = "";          // not_readable: the notice's second line, as cut to fit
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.fixture;
}

const char NOT_READABLE[] = " The archive's listing is not readable ";

const HostileCase CASES[] = {
    {"absolute", Shown::directory_menu, {}},
    {"backslash", Shown::directory_menu, {}},
    {"cd_count_lie",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: the archive is damaged (inconsistent central dir"},
    // Escape sequences in the name: the DOS form holds none of them.
    {"control_chars", Shown::members, {"GOOD.TXT", "EVIL__~1.TXT"}},
    {"control_chars_utf8",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: the archive is damaged (a name flagged UTF-8 tha"},
    {"crc_lie", Shown::members, {"GOOD.TXT", "CRC.TXT"}},
    {"deep_path", Shown::directory_menu, {}},
    {"dotdot", Shown::directory_menu, {}},
    {"drive", Shown::directory_menu, {}},
    {"duplicate", Shown::members, {"SAME.TXT", "SAME.TXT"}},
    {"encrypted", Shown::members, {"GOOD.TXT", "SECRET.TXT"}},
    {"fake_eocd", Shown::members, {"REAL.TXT"}},
    {"huge_comment", Shown::members, {"GOOD.TXT"}},
    {"overlap_bomb",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: the archive is damaged: member bomb-0004.bin dec"},
    {"random_eocd",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: archives on several disks are not supported"},
    {"random_sig",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: not a ZIP archive (no end of central directory)"},
    {"size_lie_big", Shown::members, {"GOOD.TXT", "BIG.TXT"}},
    {"size_lie_small", Shown::members, {"GOOD.TXT", "SMALL.TXT"}},
    {"stored_lie",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: the archive is damaged: member stored.txt declar"},
    {"symlink_abs", Shown::directory_menu, {}},
    {"symlink_chain", Shown::directory_menu, {}},
    {"symlink_in", Shown::directory_menu, {}},
    // Links at the top level are listed as members like files.
    {"symlink_late", Shown::members, {"GOOD.TXT", "UP", "M", "OK"}},
    {"symlink_out", Shown::directory_menu, {}},
    {"truncated_cd",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: damaged central directory (offset)"},
    {"truncated_file",
     Shown::not_readable,
     {},
     "pkunzip: HOST.ZIP: not a ZIP archive (no end of central directory)"},
    // A method the reader knows over data that is not of it: listed like any member.
    {"unsupported", Shown::members, {"GOOD.TXT", "PPMD.TXT"}},
};

constexpr int NAME_COL = 63; // the member list's names, screen columns 63-76
constexpr int NAME_WIDTH = 14;

std::string trimmed(std::string s)
{
    s.erase(std::find_if(s.rbegin(), s.rend(), [](char c) { return c != ' '; }).base(), s.end());
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), [](char c) { return c != ' '; }));
    return s;
}

int row_holding(const std::string &text)
{
    for (int r = 0; r < SCREEN_ROWS; r++)
        if (screen_text(r).find(text) != std::string::npos)
            return r;
    return -1;
}

// What "SELECT files" put on the screen, read the way the table gives it.
struct Seen {
    Shown shown = Shown::members;
    std::vector<std::string> names;
    std::string said;
};

Seen read_screen()
{
    Seen s;
    if (int r = row_holding(NOT_READABLE); r >= 0) {
        s.shown = Shown::not_readable;
        std::string line = screen_text(r + 1);
        size_t first = line.find("\xBA"), last = line.rfind("\xBA"); // the box's sides
        if (first != std::string::npos && last > first)
            line = line.substr(first + 1, last - first - 1);
        s.said = trimmed(line);
    } else if (row_holding(" This file contains directories ") >= 0) {
        s.shown = Shown::directory_menu;
    } else if (int title = row_holding(" FILE LIST "); title >= 0) {
        for (int row = title + 1; row < SCREEN_ROWS; row++) {
            std::string name = trimmed(screen_text(row, NAME_COL, NAME_COL + NAME_WIDTH - 1));
            if (name.empty())
                break;
            s.names.push_back(name);
        }
    }
    return s;
}

std::string read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::set<std::string> entries(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

class HostileUnzip : public ::testing::TestWithParam<HostileCase>
{
protected:
    fs::path root, old_cwd;
    void SetUp() override
    {
        old_cwd = fs::current_path();
        char tmpl[] = "/tmp/kelva-hostile-unzip-XXXXXX";
        root = mkdtemp(tmpl);
        fs::copy_file(fs::path(KELVA_BIN_DIR) / "pkunzip.exe", root / "pkunzip.exe");
        fs::create_directory(root / "WORK");
        fs::copy_file(fs::path(KELVA_SOURCE_DIR) / "tests/hostile/fixtures" /
                          (std::string(GetParam().fixture) + ".zip"),
                      root / "WORK" / "HOST.ZIP");
        fs::current_path(root / "WORK");
        DriveTable t{};
        t.host[2] = root.string();
        t.count = 26;
        dos_init(t);
        dos_set_exec_recorder(nullptr);
        test_screen_begin(true, 3);
    }
    void TearDown() override
    {
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
};

TEST_P(HostileUnzip, SelectGivesItsOneOutcome)
{
    const HostileCase &c = GetParam();
    Seen seen;
    std::string dump;
    script_keys({KEY_DOWN, KEY_ENTER}); // " SELECT files to unzip "
    script_check([&] {
        seen = read_screen();
        dump = screen_dump();
    });
    // The member list: Ins marks every member, F10 takes them. The directory menu: Enter
    // takes its first item. The notice: Enter answers it.
    if (c.shown == Shown::members)
        script_keys({KEY_INS, KEY_F10});
    else
        script_keys({KEY_ENTER});
    OperationRequest request;
    request.operation = Operation::unzip;
    request.archive = "HOST";
    UnzipChoice r = unzip_options("C:\\pkunzip.exe", request, nullptr);
    EXPECT_EQ(script_left(), 0) << dump;

    EXPECT_EQ(seen.shown, c.shown) << dump;
    EXPECT_EQ(seen.names, c.names) << dump;
    EXPECT_EQ(seen.said, c.said) << dump;
    const UnzipChoice expected = c.shown == Shown::members          ? UnzipChoice::listed
                                 : c.shown == Shown::directory_menu ? UnzipChoice::all
                                                                    : UnzipChoice::nothing;
    EXPECT_EQ(r, expected) << dump;

    // The list file was claimed for the listing and stays until released; after a
    // selection it holds the marked names, 14 characters and CR LF each.
    EXPECT_EQ(entries(root / "WORK"), (std::set<std::string>{"HOST.ZIP", "KVTEMP.$$$"}));
    if (c.shown == Shown::members) {
        std::string lines;
        for (const std::string &name : c.names)
            lines += name + std::string(NAME_WIDTH - name.size(), ' ') + "\r\n";
        EXPECT_EQ(read_file(root / "WORK" / "KVTEMP.$$$"), lines);
    }
    release_list_file(); // what the browser does after every operation
    EXPECT_EQ(entries(root / "WORK"), std::set<std::string>{"HOST.ZIP"});
    EXPECT_EQ(entries(root), (std::set<std::string>{"WORK", "pkunzip.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileUnzip, ::testing::ValuesIn(CASES),
                         [](const auto &p) { return std::string(p.param.fixture); });

// Every fixture the script makes has its row above: a new one cannot go untested.
TEST(HostileUnzipTable, CoversEveryFixture)
{
    std::set<std::string> on_disk, in_table;
    for (const auto &e :
         fs::directory_iterator(fs::path(KELVA_SOURCE_DIR) / "tests/hostile/fixtures"))
        on_disk.insert(e.path().stem().string());
    for (const HostileCase &c : CASES)
        in_table.insert(c.fixture);
    EXPECT_EQ(in_table, on_disk);
}

} // namespace
