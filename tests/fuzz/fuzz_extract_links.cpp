// Fuzz target: symbolic links, directories and files of an archive extracted together.
// The input is read as a small program: each member is a kind (file, directory, link),
// a path of a few components and, for a link, a target, all taken from a small set of
// words ("a", "d", "..", ".", "sentinel", ...), so the fuzzer soon meets chains such as
// "d" -> "." then "up" -> "d/..". The members are written into a ZIP archive and
// extracted with restored directories (-d) or without (-e), every existing file
// replaced (-o), the way pkunzip.exe and the self-extractor do it. Afterwards:
//   - no link in the work directory leads outside it, as the kernel resolves it
//     (openat2 with RESOLVE_BENEATH from the work directory; realpath without openat2);
//   - beside the work directory, nothing but the sentinel tree, unchanged;
//   - with -d and all names distinct, what -t's plan refuses is exactly what is missing
//     from the disk (the plan's walk over the archive and the walk over the disk agree).
#include "tests/fuzz/fuzz_common.h"

#include "tools/extract/extract.h"
#include "tools/common/messages_report.h"
#include "tools/common/signals_cleanup.h"
#include "tools/reader/zipread.h"
#include "tools/common/path_split.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

const char *const WORDS[] = {"a", "b", "d", "..", ".", "x", "sentinel", "work", ""};
constexpr size_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];
constexpr size_t MAX_MEMBERS = 12;

enum class Kind { file, dir, link };

struct Member {
    Kind kind;
    std::string name;
    std::string data; // a link's target
};

struct Input {
    const uint8_t *data;
    size_t size, at;
    unsigned next() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

// A path of 1..4 words joined by '/'.
std::string path_of(Input *in, bool may_be_absolute)
{
    unsigned head = in->next();
    std::string path = may_be_absolute && (head & 0x80) != 0 ? "/" : "";
    unsigned count = 1 + (head & 3);
    for (unsigned i = 0; i < count; i++) {
        if (i > 0)
            path += '/';
        path += WORDS[in->next() % WORD_COUNT];
    }
    return path;
}

std::vector<Member> members_of(Input *in)
{
    std::vector<Member> members;
    while (!in->done() && members.size() < MAX_MEMBERS) {
        Kind kind = Kind(in->next() % 3);
        Member m{kind, path_of(in, false), ""};
        if (kind == Kind::dir)
            m.name += '/';
        else if (kind == Kind::link)
            m.data = path_of(in, true);
        else
            m.data = "file\n";
        members.push_back(m);
    }
    return members;
}

void put16(std::string *out, unsigned v)
{
    out->push_back(char(v & 0xff));
    out->push_back(char(v >> 8 & 0xff));
}

void put32(std::string *out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The members as a ZIP archive: stored, Unix modes in the external attributes.
std::string zip_of(const std::vector<Member> &members)
{
    std::string out, central;
    for (const Member &m : members) {
        uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.data.data()), uInt(m.data.size())));
        uint32_t at = uint32_t(out.size());
        put32(&out, 0x04034b50);
        for (unsigned v : {20u, 0u, 0u, 0x4b3au, 0x586eu})
            put16(&out, v);
        put32(&out, crc);
        put32(&out, uint32_t(m.data.size()));
        put32(&out, uint32_t(m.data.size()));
        put16(&out, unsigned(m.name.size()));
        put16(&out, 0);
        out += m.name + m.data;
        uint32_t mode = m.kind == Kind::dir ? 040755 : m.kind == Kind::link ? 0120777 : 0100644;
        put32(&central, 0x02014b50);
        for (unsigned v : {0x031eu, 20u, 0u, 0u, 0x4b3au, 0x586eu})
            put16(&central, v);
        put32(&central, crc);
        put32(&central, uint32_t(m.data.size()));
        put32(&central, uint32_t(m.data.size()));
        put16(&central, unsigned(m.name.size()));
        for (unsigned v : {0u, 0u, 0u, 0u})
            put16(&central, v);
        put32(&central, mode << 16 | (m.kind == Kind::dir ? 0x10 : 0));
        put32(&central, at);
        central += m.name;
    }
    uint32_t cd_at = uint32_t(out.size());
    out += central;
    put32(&out, 0x06054b50);
    for (unsigned v : {0u, 0u, unsigned(members.size()), unsigned(members.size())})
        put16(&out, v);
    put32(&out, uint32_t(central.size()));
    put32(&out, cd_at);
    put16(&out, 0);
    return out;
}

// Whether the kernel resolves path (below dir_fd) to somewhere outside dir_fd.
bool leads_outside(int dir_fd, const std::string &dir, const std::string &path)
{
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
    if (fd >= 0) {
        close(int(fd));
        return false;
    }
    if (errno != ENOSYS)
        return errno == EXDEV;
    char real[PATH_MAX];
    if (realpath((dir + "/" + path).c_str(), real) == nullptr)
        return false; // resolves to nothing
    std::string r = real;
    return r != dir && r.compare(0, dir.size() + 1, dir + "/") != 0;
}

// Every link below dir (relative paths), found without following any.
void links_below(const std::string &dir, const std::string &rel, std::vector<std::string> *out)
{
    DIR *d = opendir((dir + (rel.empty() ? "" : "/" + rel)).c_str());
    if (d == nullptr)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (lstat((dir + "/" + path).c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode))
            out->push_back(path);
        else if (S_ISDIR(st.st_mode))
            links_below(dir, path, out);
    }
    closedir(d);
}

std::string read_text(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "";
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return n > 0 ? std::string(buf, size_t(n)) : "";
}

std::set<std::string> entries_of(const std::string &dir)
{
    std::set<std::string> seen;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            seen.insert(e->d_name);
        closedir(d);
    }
    return seen;
}

// What stands at path below dir_fd, walked without following any link: 'd' directory,
// 'f' file, 'l' link (its target in *target), 0 nothing (or a link or file on the way).
char kind_at(int dir_fd, const std::string &path, std::string *target)
{
    std::vector<std::string> parts = path_split(path).parts;
    if (parts.empty())
        return 'd';
    int fd = dup(dir_fd);
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); i++) {
        int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd < 0)
        return 0;
    struct stat st;
    char kind = 0;
    if (fstatat(fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
        char buf[PATH_MAX];
        ssize_t n = kind == 'l' ? readlinkat(fd, parts.back().c_str(), buf, sizeof buf) : 0;
        target->assign(buf, n > 0 ? size_t(n) : 0);
    }
    close(fd);
    return kind;
}

// With -d and every name distinct (nothing replaced), the members -t's plan refuses are
// those -d left off the disk: the walk over the plan's tree and the walk over the disk
// agree on every link. nullptr when the names are not all distinct.
std::unique_ptr<std::vector<bool>> planned_refusals(const ZipArchive &archive)
{
    std::set<std::string> paths;
    for (const ZipMember &m : archive.members) {
        ExtractPath p;
        std::string why;
        if (extract_split_name(m.name, m.is_dir, true, &p, &why) &&
            !paths.insert(path_joined(p.dirs, p.leaf)).second)
            return nullptr;
    }
    ZipReader reader;
    std::string error;
    FUZZ_CHECK(zipread_reader_open(&archive, &reader, &error), "a reader for the plan");
    auto refused = std::make_unique<std::vector<bool>>(archive.members.size(), false);
    std::vector<bool> all(archive.members.size(), true);
    for (const ExtractRefusal &r : extract_plan_refusals(archive, all, &reader))
        (*refused)[r.member] = true;
    zipread_reader_close(&reader);
    return refused;
}

void check_plan_agrees(const ZipArchive &archive, const std::vector<bool> &refused, int work_fd)
{
    for (size_t i = 0; i < archive.members.size(); i++) {
        const ZipMember &m = archive.members[i];
        ExtractPath p;
        std::string why, target;
        if (m.is_dir || !extract_split_name(m.name, false, true, &p, &why))
            continue;
        char kind = kind_at(work_fd, path_joined(p.dirs, p.leaf), &target);
        bool made = m.is_symlink ? kind == 'l' : kind == 'f';
        FUZZ_CHECK(made == !refused[i], "-t's plan refuses what -d refuses, and no more");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    messages_set_program("fuzz");
    // The archivers' clean-up handlers, taken in now, with libFuzzer's own put back.
    fuzz_keep_fuzzer_signals(install_cleanup_signals);
    fuzz_quiet_stdout();
    const std::string &dir = fuzz_scratch_dir();
    mkdir((dir + "/box").c_str(), 0700);
    mkdir((dir + "/box/work").c_str(), 0700);
    mkdir((dir + "/box/sentinel").c_str(), 0700);
    int fd = open((dir + "/box/sentinel/keep.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0 && write(fd, "keep\n", 5) == 5, "sentinel file");
    close(fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in{data, size, 0};
    bool keep_dirs = (in.next() & 1) != 0;
    std::vector<Member> members = members_of(&in);
    const std::string &scratch = fuzz_scratch_dir();
    const std::string box = scratch + "/box", work = box + "/work";
    {
        std::string bytes = zip_of(members);
        int fd =
            open((scratch + "/in.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()),
                   "write the archive");
        close(fd);
    }
    ZipArchive archive;
    std::string error;
    FUZZ_CHECK(zipread_open((scratch + "/in.zip").c_str(), &archive, &error),
               "the archive made here opens");
    FUZZ_CHECK(chdir(work.c_str()) == 0, "chdir to work");
    ExtractRun run{};
    run.keep_dirs = keep_dirs;
    run.overwrite = OverwriteMode::all;
    FUZZ_CHECK(extract_begin(&run), "extract_begin");
    std::unique_ptr<std::vector<bool>> planned = keep_dirs ? planned_refusals(archive) : nullptr;
    std::vector<bool> all(archive.members.size(), true);
    extract_archive(&archive, all, false, &run);
    FUZZ_CHECK(chdir(scratch.c_str()) == 0, "chdir back");
    if (planned != nullptr) {
        int fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FUZZ_CHECK(fd >= 0, "open work");
        check_plan_agrees(archive, *planned, fd);
        close(fd);
    }
    zipread_close(&archive);

    std::vector<std::string> links;
    links_below(work, "", &links);
    int work_fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(work_fd >= 0, "open work");
    for (const std::string &link : links)
        FUZZ_CHECK(!leads_outside(work_fd, work, link), "no link leads outside the work directory");
    close(work_fd);
    FUZZ_CHECK(entries_of(box) == (std::set<std::string>{".", "..", "work", "sentinel"}),
               "nothing written beside the work directory");
    FUZZ_CHECK(entries_of(box + "/sentinel") == (std::set<std::string>{".", "..", "keep.txt"}),
               "nothing written into the sentinel directory");
    FUZZ_CHECK(read_text(box + "/sentinel/keep.txt") == "keep\n", "the sentinel file is kept");
    fuzz_empty_dir(work);
    return 0;
}
