// Kelva's Unzip over the hostile archives: the unzip options on the in-memory screen,
// with the real pkunzip.exe making the contents listing (no recorder). Whatever the
// archive, choosing "SELECT files" ends: a notice for an archive that cannot be
// listed, the directory menu, or the member list; and nothing but the listing file
// appears beside the archive.
#include "archive/list_file.h"
#include "archive/unzip_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/dos.h"
#include "testkit/test_backend.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace
{

// Archives pkunzip cannot list: Kelva must say so and run nothing.
const std::set<std::string> UNLISTABLE = {"control_chars_utf8", "overlap_bomb", "stored_lie",
                                          "truncated_cd",       "cd_count_lie", "truncated_file",
                                          "random_sig",         "random_eocd"};

class HostileUnzip : public ::testing::TestWithParam<std::string>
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
        fs::copy_file(fs::path(KELVA_SOURCE_DIR) / "tests/hostile/fixtures" / (GetParam() + ".zip"),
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

std::string screen_all()
{
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; r++)
        s += screen_text(r) + "\n";
    return s;
}

TEST_P(HostileUnzip, SelectEndsAndTellsWhatWentWrong)
{
    std::string seen;
    script_keys({KEY_DOWN, KEY_ENTER}); // " SELECT files to unzip "
    script_check([&] { seen = screen_all(); });
    // F10 leaves the member list (nothing marked) or answers a notice; Enter answers
    // the notice that follows, or takes the directory menu's first item.
    script_keys({KEY_F10, KEY_ENTER});
    UnzipChoice r = unzip_options("C:\\pkunzip.exe", "HOST", nullptr);
    release_list_file(); // what the browser does after every operation
    EXPECT_TRUE(r == UnzipChoice::all || r == UnzipChoice::nothing) << static_cast<int>(r) << "\n"
                                                                    << seen;
    if (UNLISTABLE.count(GetParam())) {
        EXPECT_EQ(r, UnzipChoice::nothing);
        EXPECT_NE(seen.find("The archive's listing is not readable"), std::string::npos) << seen;
    }
    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator(root / "WORK"))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"HOST.ZIP"}) << "the listing wrote beside the archive";
    std::set<std::string> top;
    for (const auto &e : fs::directory_iterator(root))
        top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"WORK", "pkunzip.exe"}));
}

std::vector<std::string> fixtures()
{
    std::vector<std::string> names;
    for (const auto &e :
         fs::directory_iterator(fs::path(KELVA_SOURCE_DIR) / "tests/hostile/fixtures"))
        names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileUnzip, ::testing::ValuesIn(fixtures()),
                         [](const auto &p) { return p.param; });

} // namespace
