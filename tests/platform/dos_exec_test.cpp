// Program start: the DOS command tail and what the child receives of it, the
// 126-character limit, the listing command with its one redirection parsed without a
// shell, and the output file never written through a symbolic link.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "tests/platform/dos_fixture.h"
#include "platform/dos.h"

#ifndef ARGV_ECHO
#error "ARGV_ECHO must name the argument-echo helper"
#endif

namespace
{

using Args = std::vector<std::string>;

// Cuts the helper's output back into arguments. Each NUL ends one piece, so an empty argument
// survives as an empty string: "a", NUL, NUL gives {"a", ""}. Bytes after the last NUL are
// dropped, and empty text gives an empty list.
Args split_nul(const std::string &text)
{
    Args out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == 0) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Sorted because directory_iterator promises no order; the result can then be compared with a
// literal list.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> out;
    for (auto &e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// C: is a temporary tree with the helper as C:\TOOLS\PKZIP.EXE; the working
// directory is C:\WORK.
class ExecTest : public ::testing::Test
{
protected:
    TempTree tree;
    std::string out; // where the helper writes what it received

    void SetUp() override
    {
        // The programs sit outside WORK, so a bare program name does not find them and WORK starts
        // out empty for the tests that list it.
        tree.dir("tools");
        tree.dir("work");
        std::filesystem::copy_file(ARGV_ECHO, tree.path("tools/pkzip.exe"));
        // Sets the execute bits explicitly, whatever mode the copied helper had.
        chmod(tree.path("tools/pkzip.exe").c_str(), 0755);
        std::filesystem::copy_file(ARGV_ECHO, tree.path("tools/pkunzip.exe"));
        chmod(tree.path("tools/pkunzip.exe").c_str(), 0755);
        install_tree_as_c(tree);
        ASSERT_EQ(dos_chdir("WORK"), 0);
        out = tree.path("args.out");
        // The child inherits this through the environment. The path is absolute, so the output
        // lands in the tree's root whichever directory the child runs in.
        setenv("ARGV_ECHO_OUT", out.c_str(), 1);
        // A test that sets these two does not put them back, so they are cleared here before the
        // next one runs.
        unsetenv("ARGV_ECHO_EXIT");
        unsetenv("ARGV_ECHO_SIGINT_PARENT");
    }
    void TearDown() override
    {
        unsetenv("ARGV_ECHO_OUT");
        // The recorder outlives the fixture object. Clearing it here rather than in the test also
        // covers a test that an ASSERT ended early.
        dos_set_exec_recorder(nullptr);
    }
    // Reads the file afresh on each call. A file left by an earlier run in the same test would
    // pass for a new result, so such a test must delete it first.
    Args received() { return split_nul(tree.read("args.out")); }
};

// One tail as passed and as received. The two lists may differ in length, because the arguments
// are joined with blanks and split again: {"-a -en", "MYFILES"} arrives as three arguments.
struct TailCase {
    const char *what;
    Args args;     // as the launcher passes them
    Args received; // what the child gets after its own name
};

class TailTest : public ExecTest, public ::testing::WithParamInterface<TailCase>
{
};

TEST_P(TailTest, ChildReceivesTheSplitTail)
{
    const TailCase &c = GetParam();
    std::vector<const char *> args;
    // Must be a reference: the pointers collected here point into the parameter's own strings, and
    // a copy would die at the end of each turn.
    for (const std::string &a : c.args)
        args.push_back(a.c_str());
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", args.data(), (int)args.size()), 0)
        << dos_last_error();
    EXPECT_EQ(received(), c.received) << c.what;
}

// Two cases mark the edge between nothing and empty: blanks alone yield no argument, while a pair
// of quotes yields an empty one. Quotes inside a word join it, so e"f g"h becomes "ef gh".
INSTANTIATE_TEST_SUITE_P(
    Launcher, TailTest,
    ::testing::Values(
        TailCase{"zip with a list file",
                 {"-a -en", "MYFILES", " @kvtemp.$$$"},
                 {"-a", "-en", "MYFILES", "@kvtemp.$$$"}},
        TailCase{"zip2exe's two-blank option is no argument", {"  ", "MYFILES"}, {"MYFILES"}},
        TailCase{"view", {"-v", "MYFILES"}, {"-v", "MYFILES"}},
        TailCase{"zip with sub-directories",
                 {"-rp -ex", "MYFILES", "-x*.$$$"},
                 {"-rp", "-ex", "MYFILES", "-x*.$$$"}},
        TailCase{"tabs split, quotes group",
                 {"a\tb", "\"c d\"", "e\"f g\"h", "\"\""},
                 {"a", "b", "c d", "ef gh", ""}},
        TailCase{"shell characters are plain", {"$(id);`id`&'x'|<>*"}, {"$(id);`id`&'x'|<>*"}}),
    [](const ::testing::TestParamInfo<TailCase> &p) { return "case" + std::to_string(p.index); });

TEST_F(ExecTest, TailOver126CharactersRunsNothing)
{
    std::string a(61, 'a'), b(63, 'b'); // " a..." " b..." = 126 characters
    const char *fits[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", fits, 2), 0);
    EXPECT_EQ(received(), (Args{a, b}));
    // Removes the first run's output, so that its absence at the end shows the second call started
    // nothing.
    ASSERT_EQ(unlink(out.c_str()), 0);

    // One more character: 1 + 61 + 1 + 64 = 127, just past the limit.
    b += 'b';
    const char *too_long[] = {a.c_str(), b.c_str()};
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", too_long, 2), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_NE(std::string(dos_last_error()).find("126"), std::string::npos) << dos_last_error();
    EXPECT_FALSE(tree.exists("args.out"));
}

TEST_F(ExecTest, ExitCodeComesBackAndMissingProgramsRunNothing)
{
    // A program that ran hands back its own code, here 3; a start that failed gives -1.
    setenv("ARGV_ECHO_EXIT", "3", 1);
    const char *args[] = {"-v", "X"};
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", args, 2), 3);
    EXPECT_EQ(dos_exec("C:\\TOOLS\\MISSING.EXE", args, 2), -1);
    EXPECT_NE(std::string(dos_last_error()).find("MISSING.EXE"), std::string::npos);
    EXPECT_EQ(dos_exec("PKZIP.EXE", args, 2), -1); // no search path: only C:\WORK is looked in
    EXPECT_EQ(dos_exec("C:\\TOOLS", args, 2), -1); // a directory is no program
    tree.file("tools/plain.exe", "not a program");
    // Without any execute bit the start fails even for root.
    chmod(tree.path("tools/plain.exe").c_str(), 0644);
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PLAIN.EXE", args, 2), -1);
    EXPECT_NE(std::string(dos_last_error()).find("PLAIN.EXE"), std::string::npos);
}

TEST_F(ExecTest, ParentIgnoresInterruptsWhileTheChildRuns)
{
    struct sigaction before {
    };
    sigaction(SIGINT, nullptr, &before);
    // Makes the helper send SIGINT and SIGQUIT to this test process, whose default action for
    // either would be to end it.
    setenv("ARGV_ECHO_SIGINT_PARENT", "1", 1);
    const char *args[] = {"-v", "X"};
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", args, 2), 0); // still alive to see it
    struct sigaction after {
    };
    sigaction(SIGINT, nullptr, &after);
    // The ignoring must last only as long as the child: the handler found before the call has to
    // be back.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(ExecTest, ChildRunsInTheCurrentDirectory)
{
    setenv("ARGV_ECHO_OUT", "here.out", 1); // relative to where the child runs
    const char *args[] = {"-v", "X"};
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", args, 2), 0);
    EXPECT_TRUE(tree.exists("work/here.out"));
    // The same relative output name now has to land in the root instead of WORK.
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    EXPECT_EQ(dos_exec("C:\\TOOLS\\PKZIP.EXE", args, 2), 0);
    EXPECT_TRUE(tree.exists("here.out"));
}

TEST_F(ExecTest, ListingGoesIntoTheFileInTheCurrentDirectory)
{
    unsetenv("ARGV_ECHO_OUT"); // standard output, redirected into the current directory
    tree.file("work/kvtemp.$$$", "an older and longer listing");
    EXPECT_EQ(dos_run_command("C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > kvtemp.$$$"), 0)
        << dos_last_error();
    EXPECT_EQ(split_nul(tree.read("work/kvtemp.$$$")), (Args{"NOTES", "-vb"}));
}

class ListingCommandTest : public ExecTest, public ::testing::WithParamInterface<const char *>
{
};

// The names use ${IFS} where a shell would see a blank, since a real blank would split the tail.
// Quotes also arrive unchanged here, unlike in the tails given to dos_exec.
TEST_P(ListingCommandTest, ShellCharactersReachTheOneProgramLiterally)
{
    unsetenv("ARGV_ECHO_OUT");
    std::string name = GetParam();
    std::string command = "C:\\TOOLS\\PKUNZIP.EXE " + name + " -vb > kvtemp.$$$";
    EXPECT_EQ(dos_run_command(command.c_str()), 0) << dos_last_error();
    EXPECT_EQ(split_nul(tree.read("work/kvtemp.$$$")), (Args{name, "-vb"}));
    // A shell acting on one of these names would leave a file such as "made" beside the listing.
    EXPECT_EQ(entries(tree.path("work")), (std::vector<std::string>{"kvtemp.$$$"}));
    EXPECT_EQ(entries(tree.root), (std::vector<std::string>{"tools", "work"}));
}

INSTANTIATE_TEST_SUITE_P(Names, ListingCommandTest,
                         ::testing::Values("a;touch${IFS}made", "$(touch${IFS}made)",
                                           "`touch${IFS}made`", "a&touch${IFS}made", "it's",
                                           "a|tee${IFS}made", "<made", "\"quoted\"", "*"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             // Numbered because a test name may hold only letters, digits and
                             // underscores, which the parameters do not.
                             return "name" + std::to_string(p.index);
                         });

TEST_F(ExecTest, ListingIntoALinkWritesNothingThroughIt)
{
    unsetenv("ARGV_ECHO_OUT");
    tree.file("secret", "precious");
    // The target is outside WORK and has known content, so a write through the link would show.
    tree.link(tree.path("secret"), "work/kvtemp.$$$");
    EXPECT_EQ(dos_run_command("C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > kvtemp.$$$"), -1);
    EXPECT_EQ(tree.read("secret"), "precious");
    EXPECT_NE(std::string(dos_last_error()).find("nothing was run"), std::string::npos);
    // Upper or lower case, the name finds the same link.
    EXPECT_EQ(dos_run_command("C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > KVTEMP.$$$"), -1);
    EXPECT_EQ(tree.read("secret"), "precious");
}

TEST_F(ExecTest, MalformedCommandsRunNothing)
{
    const char *bad[] = {
        "C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > a > b",   // two redirections
        "C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > ..\\out", // outside the current directory
        "C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > C:\\out",
        "C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > /tmp/out",
        "C:\\TOOLS\\PKUNZIP.EXE NOTES -vb > two words",
        "C:\\TOOLS\\PKUNZIP.EXE NOTES -vb >",
        "   > kvtemp.$$$",                               // no program
        "C:\\TOOLS\\MISSING.EXE NOTES -vb > kvtemp.$$$", // nothing to run: nothing created
    };
    for (const char *command : bad) {
        EXPECT_EQ(dos_run_command(command), -1) << command;
        EXPECT_TRUE(entries(tree.path("work")).empty()) << command;
        // ARGV_ECHO_OUT is still set in this test, so a helper that did start would leave this
        // file.
        EXPECT_FALSE(tree.exists("args.out")) << command;
    }
    // The tail is 1 + 124 + 1 + 3 = 129 characters before any redirection, over the limit of 126.
    std::string long_command =
        "C:\\TOOLS\\PKUNZIP.EXE " + std::string(124, 'n') + " -vb > kvtemp.$$$";
    EXPECT_EQ(dos_run_command(long_command.c_str()), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_TRUE(entries(tree.path("work")).empty());
}

// At namespace scope because the recorder is a plain function and has no other place to store what
// it is given.
std::vector<ExecRecord> recorded;
int record(const ExecRecord &r)
{
    recorded.push_back(r);
    // A value the helper would not return here, so a 7 from a call shows that the recorder's
    // result was passed back.
    return 7;
}

TEST_F(ExecTest, RecorderSeesWhatWouldRun)
{
    recorded.clear();
    dos_set_exec_recorder(record);
    const char *args[] = {"-a -en", "MYFILES", " @kvtemp.$$$"};
    // The program does not exist, yet the call succeeds: with a recorder set, a missing file is no
    // obstacle.
    EXPECT_EQ(dos_exec("C:\\NOT\\THERE.EXE", args, 3), 7);
    EXPECT_EQ(dos_run_command("C:\\TOOLS\\PKUNZIP.EXE MY$FILE -vb > kvtemp.$$$"), 7);
    // ASSERT, since the lines below index both records.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].program, "C:\\NOT\\THERE.EXE");
    // The recorded arguments are already split and leave out the program's own name.
    EXPECT_EQ(recorded[0].argv, (Args{"-a", "-en", "MYFILES", "@kvtemp.$$$"}));
    EXPECT_EQ(recorded[0].redirect, "");
    EXPECT_EQ(recorded[1].program, "C:\\TOOLS\\PKUNZIP.EXE");
    EXPECT_EQ(recorded[1].argv, (Args{"MY$FILE", "-vb"}));
    EXPECT_EQ(recorded[1].redirect, "kvtemp.$$$");
    EXPECT_TRUE(entries(tree.path("work")).empty()); // recording runs and creates nothing
    EXPECT_FALSE(tree.exists("args.out"));
}

} // namespace
