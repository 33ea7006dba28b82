// Fuzz target: pkzip.exe adding to an archive, fed an arbitrary file as the archive to
// add to. One input goes the whole update path: the old archive read, the members the
// new files replace found (by a name the archive holds and by names stored otherwise
// than they show: code page 437, '\\'), the kept members copied and the central
// directory written again; -u (compare times) when the last byte is odd.
//   - one verdict: the archive is refused as damaged exactly when the reader refuses it
//     (zipread_open, zipread_check_layout); an empty file is an archive without members;
//   - refused: the archive is left byte for byte as it was;
//   - written: it opens again, its members' places sound;
//   - either way no temporary file stays beside it.
#include "tests/fuzz/fuzz_common.h"

#include "tools/common/messages_report.h"
#include "tools/common/signals_cleanup.h"
#include "tools/pkzip/zip_write.h"
#include "tools/reader/zipread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <set>
#include <vector>

namespace
{

const char *const ARCHIVE = "in.zip";

// The files added, made once: (file on disk, member name).
const char *const FILES[][2] = {
    {"new.txt", "new.txt"},
    {"resume.txt", "R\xc3\xa9sum\xc3\xa9.txt"},
    {"readme.txt", "docs/read me.txt"},
    {"taken.txt", nullptr}, // named after the archive's first member
};

void write_file(const char *path, const uint8_t *data, size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "create file");
    FUZZ_CHECK(write(fd, data, size) == ssize_t(size), "write file");
    close(fd);
}

std::vector<uint8_t> read_whole(const char *path)
{
    std::vector<uint8_t> out;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "open file");
    unsigned char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + n);
    close(fd);
    return out;
}

// The names in the scratch directory other than the archive and the files added.
std::set<std::string> strangers()
{
    std::set<std::string> seen;
    DIR *d = opendir(".");
    FUZZ_CHECK(d != nullptr, "open scratch directory");
    while (dirent *e = readdir(d))
        seen.insert(e->d_name);
    closedir(d);
    for (const char *known : {".", "..", ARCHIVE})
        seen.erase(known);
    for (const auto &file : FILES)
        seen.erase(file[0]);
    return seen;
}

// Whether the reader takes the archive (open, and its members' places sound); the name
// of its first member when it does (empty for a directory).
bool reader_takes(std::string *first_name)
{
    ZipArchive archive;
    std::string error;
    bool taken = zipread_open(ARCHIVE, &archive, &error) && zipread_check_layout(&archive, &error);
    FUZZ_CHECK(taken || !error.empty(), "a refusal says why");
    first_name->clear();
    if (taken && !archive.members.empty() && !archive.members[0].is_dir)
        *first_name = std::string(archive.members[0].name);
    zipread_close(&archive);
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    messages_set_program("fuzz");
    // The archivers' clean-up handlers, taken in now, with libFuzzer's own put back.
    fuzz_keep_fuzzer_signals(install_cleanup_signals);
    fuzz_quiet_stdout();
    fuzz_scratch_dir();
    for (const auto &file : FILES)
        write_file(file[0], reinterpret_cast<const uint8_t *>(file[0]), strlen(file[0]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    write_file(ARCHIVE, data, size);
    std::deque<ZipInput> inputs;
    std::string taken;
    bool sound = reader_takes(&taken) || size == 0;
    for (const auto &file : FILES) {
        std::string member = file[1] ? file[1] : taken;
        if (member.empty() || member.back() == '/')
            continue;
        struct stat st;
        FUZZ_CHECK(stat(file[0], &st) == 0, "stat a file to add");
        // Times on either side of the members' (some older, some newer).
        int64_t mtime = inputs.size() % 2 ? 0 : int64_t(st.st_mtime);
        ZipInput in{};
        in.host_path = file[0];
        in.member = member;
        in.stated = true;
        in.size = uint64_t(st.st_size);
        in.mtime = mtime;
        in.mode = uint32_t(st.st_mode);
        inputs.push_back(std::move(in));
    }
    WriteOptions options{};
    options.update_only = size > 0 && (data[size - 1] & 1) != 0;
    options.level = ZipLevel::normal;
    options.threads = 1;
    int code = pkzip_write_archive(ARCHIVE, inputs, options);
    FUZZ_CHECK(strangers().empty(), "no temporary file stays beside the archive");
    FUZZ_CHECK((code == TOOL_EXIT_BAD_ARCHIVE) == !sound,
               "refused exactly where the reader refuses");
    if (code != TOOL_EXIT_OK && code != TOOL_EXIT_WARNING) {
        std::vector<uint8_t> after = read_whole(ARCHIVE);
        FUZZ_CHECK(after.size() == size && (size == 0 || memcmp(after.data(), data, size) == 0),
                   "a refused archive is left as it was");
    } else {
        std::string ignored;
        FUZZ_CHECK(reader_takes(&ignored), "the archive written is sound");
    }
    return 0;
}
