// A new file written atomically and given up: an AtomicFile that goes without
// atomic_commit (an error path that returns early) removes its temporary file, leaves
// the target as it was and errno as the caller set it, and gives back its place in the
// clean-up table, so later files can still be begun.
#include "tools/common/atomic_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

std::string read_all(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    const char *what;
    std::optional<std::string> before; // the target's content, or no target
};

class DroppedAtomicFile : public ::testing::TestWithParam<Case>
{
protected:
    fs::path dir;
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "atomic_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_P(DroppedAtomicFile, LeavesNoTemporaryFileAndTheTargetAsItWas)
{
    const fs::path target = dir / "archive.zip";
    if (GetParam().before)
        std::ofstream(target, std::ios::binary) << *GetParam().before;
    // More rounds than the clean-up table has places: a place not given back would make
    // a later atomic_begin fail.
    for (int round = 0; round < 6; round++) {
        std::string temp;
        {
            AtomicFile file;
            ASSERT_TRUE(atomic_begin(&file, target.string())) << "round " << round;
            ASSERT_EQ(write(file.fd.get(), "half written", 12), 12);
            temp = file.temp;
            ASSERT_TRUE(fs::exists(temp));
            errno = ENOSPC; // the caller's failure, to be reported after the drop
        }
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_FALSE(fs::exists(temp));
    }
    int entries = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path(), target);
        entries++;
    }
    EXPECT_EQ(entries, GetParam().before ? 1 : 0);
    if (GetParam().before) {
        EXPECT_EQ(read_all(target), *GetParam().before);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, DroppedAtomicFile,
                         ::testing::Values(Case{"new_file", std::nullopt},
                                           Case{"existing_file", std::string("the old archive")}),
                         [](const ::testing::TestParamInfo<Case> &p) { return p.param.what; });

} // namespace
