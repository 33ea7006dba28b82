// The limit for pkzip's design: read every file under a directory and deflate it on
// all cores, largest first, writing nothing. bench/zip_bench.sh builds and runs it
// beside pkzip.exe to show what the container and the archive cost, and what other
// deflate engines would give at -es (speed, size).
//
//   zip_bare DIR LEVEL          libdeflate at LEVEL (0: read, CRC and a copy)
//   zip_bare DIR ENGINE LEVEL   ENGINE: libdeflate, isal (ISA-L, 0 to 3) or zlib
//
// prints "<files> <input bytes> <deflated bytes>"; a file that does not shrink counts
// its own size, as it would be stored.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>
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

enum class Engine { libdeflate, isal, zlib };

// One thread's compressor for one engine and level.
struct Deflater {
    Engine engine;
    int level;
    libdeflate_compressor *ld = nullptr;
    std::vector<unsigned char> isal_level_buf;
    z_stream zs{};

    Deflater(Engine e, int l) : engine(e), level(l)
    {
        if (engine == Engine::libdeflate)
            ld = libdeflate_alloc_compressor(level);
        if (engine == Engine::isal) {
            static const uint32_t sizes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                             ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
            isal_level_buf.resize(sizes[level]);
        }
        if (engine == Engine::zlib)
            deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    }
    ~Deflater()
    {
        if (ld)
            libdeflate_free_compressor(ld);
        if (engine == Engine::zlib)
            deflateEnd(&zs);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    size_t bound(size_t n) const { return n + n / 8 + 65536; }

    // Deflated size of in, or 0 when it does not fit in out.
    size_t compress(unsigned char *in, size_t n, unsigned char *out, size_t cap)
    {
        switch (engine) {
        case Engine::libdeflate:
            return libdeflate_deflate_compress(ld, in, n, out, cap);
        case Engine::isal: {
            isal_zstream z;
            isal_deflate_stateless_init(&z);
            z.level = uint32_t(level);
            z.level_buf = isal_level_buf.data();
            z.level_buf_size = uint32_t(isal_level_buf.size());
            z.next_in = in;
            z.avail_in = uint32_t(n);
            z.next_out = out;
            z.avail_out = uint32_t(cap);
            z.end_of_stream = 1;
            z.flush = NO_FLUSH;
            return isal_deflate_stateless(&z) == COMP_OK ? z.total_out : 0;
        }
        case Engine::zlib:
            deflateReset(&zs);
            zs.next_in = in;
            zs.avail_in = uInt(n);
            zs.next_out = out;
            zs.avail_out = uInt(cap);
            return ::deflate(&zs, Z_FINISH) == Z_STREAM_END ? zs.total_out : 0;
        }
        return 0;
    }
};

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: zip_bare DIR [libdeflate|isal|zlib] LEVEL\n");
        return 2;
    }
    Engine engine = Engine::libdeflate;
    if (argc == 4) {
        std::string name = argv[2];
        if (name == "isal")
            engine = Engine::isal;
        else if (name == "zlib")
            engine = Engine::zlib;
        else if (name != "libdeflate") {
            fprintf(stderr, "zip_bare: unknown engine %s\n", argv[2]);
            return 2;
        }
    }
    int level = atoi(argv[argc - 1]);
    if (engine == Engine::isal && (level < 0 || level > 3)) {
        fprintf(stderr, "zip_bare: ISA-L levels are 0 to 3\n");
        return 2;
    }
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
            Deflater d(engine, level);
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
                out.resize(d.bound(size_t(got)));
                size_t z = d.compress(in.data(), size_t(got), out.data(), out.size());
                in_total += uint64_t(got);
                out_total += z && z < size_t(got) ? z : uint64_t(got);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    printf("%zu %llu %llu\n", items.size(), (unsigned long long)in_total.load(),
           (unsigned long long)out_total.load());
    return 0;
}
