// The tool launcher: the program and arguments of every operation and option, the
// joining rule, and the hand-over of the screen (saved, given to the archiver, "Press any
// key...", restored whole).
#include "archive/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive/op_fixture.h"
#include "screen/backend.h"
#include "screen/input.h"
#include "tests/archive/script.h"

using namespace op_test;
using Args = std::vector<std::string>;

namespace
{

// Drives run_tool from a request to a recorded program start and checks what the user is left
// with. The scripted input answers the unzip menus first and the key wait last, while the
// fixture's recorder takes the place of the archiver and, when a start carries a redirection,
// writes the prepared listing. Input and listing have to be queued before the call, because
// run_tool returns only once its waits are answered. A backdrop window gives the snapshots some
// text to lose, so a screen that is not restored shows up as a difference. The path joining rule
// is tested by itself, without a fixture.
class RunTool : public OpTest
{
protected:
    WindowHandle backdrop = nullptr;
    // The base set-up comes first, because it starts the in-memory screen the backdrop is opened
    // on. The window stays open for the whole test, which is why the open-window count after a run
    // is 1 and not 0.
    void SetUp() override
    {
        OpTest::SetUp();
        backdrop = open_window(PAGE_BORDERLESS, 0, 0, 80, 25, colours.backdrop_attr, 0);
        wn_puts(backdrop, 3, 3, "the program's own screen");
    }
};

// One row of the table: the request and its menu answers, then the program and arguments that must
// come out. The start directory is where the tool is taken from and becomes the front of the
// program path.
struct ToolCase {
    const char *what;
    Operation operation;
    const char *start;
    ZipChoices zip;                 // Zip only
    std::vector<Step> unzip_answer; // keys for the unzip menus (Unzip only)
    const char *program;
    Args argv;
    UnzipChoice unzip_after; // what the request holds afterwards (Unzip only)
};

class RunToolCase : public RunTool, public ::testing::WithParamInterface<ToolCase>
{
};

// The script must hold the input in the order run_tool asks for it: the menu keys, the check of
// the prompt, then the key that ends the wait.
TEST_P(RunToolCase, StartsTheArchiver)
{
    const ToolCase &c = GetParam();
    // Only unzip_listed needs this text: the recorder writes it when a start has a redirection,
    // and the other rows choose without a listing.
    listing_text() = listing_of({"A.TXT         ", "B.TXT         "});
    play(c.unzip_answer);
    // The prompt is kept while it waits, for the terminal to write again after a stop.
    script_check([] { EXPECT_STREQ(plain_prompt(), "\nPress any key..."); });
    script_key(KEY_ENTER); // "Press any key..."
    OperationRequest request = request_for(c.operation, "MYFILES");
    request.zip = c.zip;
    auto before = snapshot();
    testing::internal::CaptureStdout();
    run_tool(&request, c.start, init_mouse());
    std::string out = testing::internal::GetCapturedStdout();

    ASSERT_FALSE(starts().empty());
    // The last start is the archiver's own run. In unzip_listed it is the second one, after the
    // listing command, and the empty redirection checked below tells the two apart.
    const ExecRecord &r = starts().back();
    EXPECT_EQ(r.program, c.program);
    EXPECT_EQ(r.argv, c.argv);
    EXPECT_TRUE(r.redirect.empty());
    EXPECT_EQ(request.unzip, c.unzip_after);
    EXPECT_NE(out.find("\nPress any key..."), std::string::npos);
    EXPECT_EQ(script_left(), 0);
    EXPECT_EQ(snapshot(), before) << screen_dump();
    // One hand-over even for unzip_listed, which starts the tool twice: the listing command must
    // run without giving the screen away.
    EXPECT_EQ(suspends_count(), 1);
    EXPECT_EQ(resumes_count(), 1);
    EXPECT_STREQ(plain_prompt(), "");
    EXPECT_EQ(open_window_count(), 1); // the backdrop alone
}

const Step ENTER = key(KEY_ENTER);
const Step DOWN = key(KEY_DOWN);

// A create run names its files through the list file, while an include run passes no list and
// shuts out *.$$$, a pattern the list file's own name matches. The start directories cover the
// root, which already ends in a backslash, and one and two levels below it.
INSTANTIATE_TEST_SUITE_P(
    Table, RunToolCase,
    ::testing::Values(ToolCase{"zip_at_root",
                               Operation::zip,
                               "C:\\",
                               {ZipRun::create, ZipLevel::normal},
                               {},
                               "C:\\pkzip.exe",
                               Args{"-a", "-en", "--", "MYFILES", "@kvtemp.$$$"},
                               UnzipChoice::all},
                      ToolCase{"zip_include_max",
                               Operation::zip,
                               "C:\\TOOLS",
                               {ZipRun::include, ZipLevel::max},
                               {},
                               "C:\\TOOLS\\pkzip.exe",
                               Args{"-rp", "-ex", "-x*.$$$", "--", "MYFILES"},
                               UnzipChoice::all},
                      ToolCase{"view",
                               Operation::view,
                               "C:\\TOOLS",
                               {},
                               {},
                               "C:\\TOOLS\\pkzip.exe",
                               Args{"-v", "--", "MYFILES"},
                               UnzipChoice::all},
                      ToolCase{"unzip_all",
                               Operation::unzip,
                               "C:\\TOOLS",
                               {},
                               {ENTER},
                               "C:\\TOOLS\\pkunzip.exe",
                               Args{"-e", "--", "MYFILES"},
                               UnzipChoice::all},
                      // SELECT, mark the first member, F10: the names in the list file.
                      ToolCase{"unzip_listed",
                               Operation::unzip,
                               "C:\\",
                               {},
                               {DOWN, ENTER, ENTER, key(KEY_F10)},
                               "C:\\pkunzip.exe",
                               Args{"-e", "--", "MYFILES", "@kvtemp.$$$"},
                               UnzipChoice::listed},
                      ToolCase{"unzip_restore",
                               Operation::unzip,
                               "C:\\A\\B",
                               {},
                               {DOWN, DOWN, ENTER},
                               "C:\\A\\B\\pkunzip.exe",
                               Args{"-d", "--", "MYFILES"},
                               UnzipChoice::restore},
                      // The two-blank option reaches the program as nothing.
                      ToolCase{"zip_to_exe",
                               Operation::zip_to_exe,
                               "C:\\TOOLS",
                               {},
                               {},
                               "C:\\TOOLS\\zip2exe.exe",
                               Args{"--", "MYFILES"},
                               UnzipChoice::all}),
    [](const ::testing::TestParamInfo<ToolCase> &p) { return std::string(p.param.what); });

// Both runs share one process, so a change the first made to the shared list argument would show
// in the second. The include run passes no list, and the create run after it must still pass the
// whole of it.
TEST_F(RunTool, IncludeThenCreateInOneRunKeepsTheListArgument)
{
    OperationRequest first = request_for(Operation::zip, "MYFILES");
    first.zip = {ZipRun::include, ZipLevel::max};
    OperationRequest second = request_for(Operation::zip, "MYFILES");
    second.zip = {ZipRun::create, ZipLevel::max};
    // One Enter for the key wait of each run; the zip choices already stand in the requests, so no
    // menu asks for them.
    script_keys({KEY_ENTER, KEY_ENTER});
    testing::internal::CaptureStdout();
    run_tool(&first, "C:\\TOOLS", nullptr);
    run_tool(&second, "C:\\TOOLS", nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(starts().size(), 2u);
    EXPECT_EQ(starts()[0].argv, (Args{"-rp", "-ex", "-x*.$$$", "--", "MYFILES"}));
    EXPECT_EQ(starts()[1].argv, (Args{"-a", "-ex", "--", "MYFILES", "@kvtemp.$$$"}));
    // The blank in front belongs to the constant, although the argument in argv above comes
    // without it.
    EXPECT_STREQ(LIST_ARGUMENT, " @kvtemp.$$$");
}

// Up from the first item wraps to the last one, the way out, so the choice is to unzip nothing and
// no program is started.
TEST_F(RunTool, UnzipNothingRunsNothingAndLeavesTheScreen)
{
    auto before = snapshot();
    script_keys({KEY_UP, KEY_ENTER}); // Quit to Main Menu
    OperationRequest request = request_for(Operation::unzip, "MYFILES");
    run_tool(&request, "C:\\", init_mouse());
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(suspends_count(), 0); // the screen was never handed over
    EXPECT_EQ(script_left(), 0);    // no "Press any key..." wait
}

// Down and Enter pick SELECT, the next Enter marks A.TXT, F10 accepts and the last Enter ends the
// key wait. That makes two starts, the listing first. Its output goes to the same file name that
// afterwards carries the marked names to the archiver.
TEST_F(RunTool, ListingCommandUsesTheToolPath)
{
    listing_text() = listing_of({"A.TXT         "});
    script_keys({KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_F10, KEY_ENTER});
    OperationRequest request = request_for(Operation::unzip, "MYFILES");
    testing::internal::CaptureStdout();
    run_tool(&request, "C:\\TOOLS", nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(starts().size(), 2u);
    EXPECT_EQ(starts()[0].program, "C:\\TOOLS\\pkunzip.exe");
    EXPECT_EQ(starts()[0].argv, (Args{"-vb", "--", "MYFILES"}));
    EXPECT_EQ(starts()[0].redirect, "kvtemp.$$$");
}

// A view request opens no menu, so this one click is the whole input and must end the wait without
// a key.
TEST_F(RunTool, ClickEndsThePressAnyKeyWait)
{
    script_click(0, 0);
    OperationRequest request = request_for(Operation::view, "MYFILES");
    testing::internal::CaptureStdout();
    run_tool(&request, "C:\\", init_mouse());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(starts().size(), 1u);
    EXPECT_EQ(script_left(), 0);
}

// The recorder still notes the start but answers -1, its code for a program that could not be
// started. The message must come before the prompt, because the screen is put back after the key
// and nothing of it remains there.
TEST_F(RunTool, ArchiverThatCannotStartIsSaidAboveTheWait)
{
    start_result() = -1;
    script_key(KEY_ENTER);
    OperationRequest request = request_for(Operation::view, "MYFILES");
    auto before = snapshot();
    testing::internal::CaptureStdout();
    run_tool(&request, "C:\\", nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    size_t said = out.find("Kelva could not start the archiver");
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_LT(said, out.find("Press any key..."));
    EXPECT_EQ(snapshot(), before);
}

// The cast makes an operation value run_tool has no program for. No input is scripted, so a key
// wait here would run out of script instead of returning.
TEST_F(RunTool, UnknownOperationRunsNothing)
{
    OperationRequest request = request_for(static_cast<Operation>(99), "MYFILES");
    EXPECT_EQ(run_tool(&request, "C:\\", nullptr), ToolRun::done);
    EXPECT_TRUE(starts().empty());
}

// The root already ends in a backslash and must not get a second one, while a deeper directory
// needs one added.
TEST(JoinToolPath, RootAndDeeperDirectories)
{
    char out[TOOL_PATH_SIZE];
    ASSERT_TRUE(join_tool_path(out, sizeof out, "C:\\", "pkzip.exe"));
    EXPECT_STREQ(out, "C:\\pkzip.exe");
    ASSERT_TRUE(join_tool_path(out, sizeof out, "D:\\TOOLS", "pkunzip.exe"));
    EXPECT_STREQ(out, "D:\\TOOLS\\pkunzip.exe");
    ASSERT_TRUE(join_tool_path(out, sizeof out, "C:\\A", "zip2exe.exe"));
    EXPECT_STREQ(out, "C:\\A\\zip2exe.exe");
    // 66 characters of start directory still fit; more never overrun the buffer.
    std::string longest = "C:\\" + std::string(63, 'A');
    // 66 characters, a backslash and the 11 of pkunzip.exe make 78, or 79 bytes with the closing
    // NUL, so TOOL_PATH_SIZE may not drop below 79.
    EXPECT_TRUE(join_tool_path(out, sizeof out, longest.c_str(), "pkunzip.exe"));
    std::string too_long = "C:\\" + std::string(70, 'A');
    // Here the path would need 73 + 1 + 11 characters and the NUL, 86 bytes, and the answer is
    // false.
    EXPECT_FALSE(join_tool_path(out, sizeof out, too_long.c_str(), "pkunzip.exe"));
}

} // namespace
