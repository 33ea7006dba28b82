// pkzip's worker pool owns its threads and results: a compressor that goes without
// compressor_stop (an error path that returns early) stops its workers, joins them and
// frees what they made, whether its jobs were all known at the start or still coming.
#include "tools/pkzip/zip_compress.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

enum class Start { all_known, still_coming };

class DroppedCompressor : public ::testing::TestWithParam<Start>
{
protected:
    std::filesystem::path dir;
    std::vector<std::string> paths;

    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "compressor_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Enough files, each worth compressing, that workers are busy or holding results
        // when the compressor goes.
        for (int i = 0; i < 24; i++) {
            paths.push_back((dir / ("f" + std::to_string(i))).string());
            std::ofstream out(paths.back(), std::ios::binary);
            for (int line = 0; line < 4000; line++)
                out << "line " << line << " of file " << i << "\n";
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    CompressJob job_of(size_t i) const
    {
        CompressJob job{};
        job.host_path = paths[i].c_str();
        job.name = paths[i].c_str(); // opened as a path (no directory held)
        job.size = std::filesystem::file_size(paths[i]);
        job.sized = true;
        job.state = JobState::pending;
        return job;
    }
};

TEST_P(DroppedCompressor, StopsItsWorkersAndFreesTheResults)
{
    std::deque<CompressJob> jobs; // outlives the compressor, as in the archive writer
    {
        Compressor c;
        if (GetParam() == Start::all_known) {
            for (size_t i = 0; i < paths.size(); i++)
                jobs.push_back(job_of(i));
            compressor_start(&c, &jobs, ZipLevel::normal, 4);
        } else {
            compressor_open(&c, &jobs, ZipLevel::normal, 4);
            for (size_t i = 0; i < paths.size(); i++)
                compressor_push(&c, job_of(i));
            // compressor_all_pushed never comes: the walk failed.
        }
        CompressJob *first = compressor_wait(&c, 0);
        ASSERT_EQ(first->state, JobState::done);
        ASSERT_NE(first->data, nullptr);
    } // no compressor_stop: before the destructor did it, this ended in std::terminate
    ASSERT_EQ(jobs.size(), paths.size());
    for (const CompressJob &job : jobs) {
        EXPECT_TRUE(job.state == JobState::pending || job.state == JobState::released);
        EXPECT_EQ(job.data, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, DroppedCompressor,
                         ::testing::Values(Start::all_known, Start::still_coming),
                         [](const ::testing::TestParamInfo<Start> &p) {
                             return p.param == Start::all_known ? "AllKnown" : "StillComing";
                         });

} // namespace
