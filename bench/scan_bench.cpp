// Benchmark of directory scanning: scan_files ("*.*") and scan_subdirs ("*") over
// directories of 1,000, 10,000 and 100,000 entries with long names (every one needs
// an alias, all sharing their first six characters, the worst case for aliases),
// one entry in ten a directory. Prints the median time of each, with the 8.3 name
// table read afresh ("cold": wall clock and CPU time) and taken from the cache
// ("cached"), and the cold CPU cost per n log2 n so the growth can be judged.
//
//   scan_bench [DIR]    (default: a new directory under /tmp, removed afterwards)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/lists.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

static double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of this process (user + system): on a shared machine a fairer figure than
// the wall clock, which counts the time others hold the processor.
static double cpu_ms()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void make_tree(const std::string &dir, int n)
{
    std::filesystem::create_directories(dir);
    char name[128];
    for (int i = 0; i < n; i++) {
        if (i % 10 == 0) {
            snprintf(name, sizeof name, "%s/Project folder number %06d of the archive", dir.c_str(),
                     i);
            mkdir(name, 0755);
        } else {
            snprintf(name, sizeof name, "%s/Project report number %06d, final version.text",
                     dir.c_str(), i);
            int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                close(fd);
        }
    }
    // An old modification time lets the name table be cached, as for any directory
    // not changed in the last second.
    timespec old[2] = {{946684800, 0}, {946684800, 0}};
    utimensat(AT_FDCWD, dir.c_str(), old, 0);
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    std::string base;
    bool own = argc < 2;
    if (own) {
        char templ[] = "/tmp/kelva_scan_bench_XXXXXX";
        if (!mkdtemp(templ)) {
            perror("mkdtemp");
            return 1;
        }
        base = templ;
    } else {
        base = argv[1];
    }
    const int sizes[] = {1000, 10000, 100000};
    for (int n : sizes)
        make_tree(base + "/n" + std::to_string(n), n);

    if (chdir(base.c_str()) != 0)
        return 1;
    DriveTable table{};
    table.count = DOS_DRIVE_COUNT;
    table.host[2] = base;
    dos_init(table);

    static FileList files;
    static DirList dirs;
    printf("%-8s %-13s %9s %9s %10s %13s  %s\n", "entries", "operation", "cold ms", "cold cpu",
           "cached ms", "cpu ns/nlog2n", "stored");
    for (int n : sizes) {
        std::string host = base + "/n" + std::to_string(n);
        std::string dos = "C:\\N" + std::to_string(n);
        std::string files_pattern = dos + "\\*.*";
        std::string dirs_pattern = dos + "\\*";
        int reps = n >= 100000 ? 5 : 21;
        auto run_files = [](const std::string &p) { return scan_files(files, p.c_str()); };
        auto run_dirs = [](const std::string &p) { return scan_subdirs(p.c_str(), dirs, nullptr); };
        auto run_panel = [](const std::string &p) {
            int d = scan_subdirs((p + "\\*").c_str(), dirs, nullptr);
            int f = scan_files(files, (p + "\\*.*").c_str());
            sort_names(files, f);
            return d + f;
        };
        auto run_table = [](const std::string &h) {
            return (int)dos_names_of_dir(h.c_str())->names.size();
        };
        struct Row {
            const char *name;
            std::string arg;
            int (*fn)(const std::string &);
        } rows[] = {
            {"name table", host, +run_table},
            {"scan_files", files_pattern, +run_files},
            {"scan_subdirs", dirs_pattern, +run_dirs},
            {"panel", dos, +run_panel},
        };
        for (const Row &r : rows) {
            std::vector<double> cold, cold_cpu, cached;
            int stored = 0;
            for (int i = 0; i < reps; i++) {
                dos_names_forget(host.c_str());
                double t0 = now_ms(), c0 = cpu_ms();
                stored = r.fn(r.arg);
                cold.push_back(now_ms() - t0);
                cold_cpu.push_back(cpu_ms() - c0);
                t0 = now_ms();
                r.fn(r.arg);
                cached.push_back(now_ms() - t0);
            }
            double c = median(cold_cpu);
            printf("%-8d %-13s %9.2f %9.2f %10.2f %13.1f  %d\n", n, r.name, median(cold), c,
                   median(cached), c * 1e6 / (n * std::log2((double)n)), stored);
        }
    }
    free_file_list(files);
    free_dir_list(dirs);
    if (chdir("/") != 0)
        return 1;
    if (own)
        std::filesystem::remove_all(base);
    return 0;
}
