// The limit for pkzip's design: read every file under a directory and deflate it with
// libdeflate on all cores, largest first, writing nothing. bench/zip_bench.sh builds
// and runs it beside pkzip.exe to show what the container and the archive cost.
//
//   zip_bare DIR LEVEL      prints "<files> <input bytes> <deflated bytes>"
#include <libdeflate.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

struct Item {
    std::string path;
    uint64_t size;
};

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: zip_bare DIR LEVEL\n");
        return 2;
    }
    int level = atoi(argv[2]);
    std::vector<Item> items;
    for (const auto &e : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (e.is_regular_file() && !e.is_symlink())
            items.push_back({e.path().string(), uint64_t(e.file_size())});
    }
    std::sort(items.begin(), items.end(),
              [](const Item &a, const Item &b) { return a.size > b.size; });
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> in_total{0}, out_total{0};
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; t++) {
        threads.emplace_back([&] {
            libdeflate_compressor *c = libdeflate_alloc_compressor(level);
            std::vector<unsigned char> in, out;
            for (size_t i; (i = next++) < items.size();) {
                int fd = open(items[i].path.c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                in.resize(items[i].size);
                ssize_t got = read(fd, in.data(), in.size());
                close(fd);
                if (got < 0)
                    continue;
                uint32_t crc = libdeflate_crc32(0, in.data(), size_t(got));
                (void)crc;
                out.resize(libdeflate_deflate_compress_bound(c, size_t(got)));
                size_t z =
                    libdeflate_deflate_compress(c, in.data(), size_t(got), out.data(), out.size());
                in_total += uint64_t(got);
                out_total += z && z < size_t(got) ? z : uint64_t(got);
            }
            libdeflate_free_compressor(c);
        });
    }
    for (auto &t : threads)
        t.join();
    printf("%zu %llu %llu\n", items.size(), (unsigned long long)in_total.load(),
           (unsigned long long)out_total.load());
    return 0;
}
