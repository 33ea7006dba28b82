// Fuzz target: the archive reader of the archivers, fed an arbitrary file as a ZIP
// archive. One input goes the whole way pkunzip.exe and Kelva take with it:
//   open and describe the members; their DOS forms; the -vb listing, read back by
//   Kelva's listing reader (the layout must always parse: two separators, every
//   member's name at column 47); testing every member; what -t names as refused;
//   extracting the small ones with restored directories into a scratch directory,
//   which must hold nothing else after.
#include "tests/fuzz/fuzz_common.h"

#include "archive/listing.h"
#include "platform/dos.h"
#include "tools/extract/extract.h"
#include "tools/common/messages_report.h"
#include "tools/reader/zipread.h"
#include "tools/pkunzip/pkunzip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace
{

// Members declaring more than this are tested but not written out.
constexpr uint64_t EXTRACT_LIMIT = 1u << 20;

int null_fd = -1;

void write_input(const char *path, const uint8_t *data, size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "create input file");
    FUZZ_CHECK(write(fd, data, size) == ssize_t(size), "write input file");
    close(fd);
}

// The -vb listing into kvtemp.$$$, as Kelva's listing command makes it.
void list_into_file(const ZipArchive *archive)
{
    fflush(stdout);
    int fd = open("kvtemp.$$$", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "create listing file");
    dup2(fd, STDOUT_FILENO);
    close(fd);
    listing_print(archive, "in.zip");
    fflush(stdout);
    dup2(null_fd, STDOUT_FILENO);
}

void check_listing(const ZipArchive *archive, const std::vector<std::string> &forms)
{
    bool empty_form = false, has_dir = false;
    for (const std::string &f : forms) {
        empty_form = empty_form || f.empty();
        has_dir = has_dir || f.find('/', 1) != std::string::npos;
    }
    Listing listing = {};
    ListingResult r = read_listing("kvtemp.$$$", &listing);
    FUZZ_CHECK(r != ListingResult::not_opened && r != ListingResult::no_end &&
                   r != ListingResult::extra_separator,
               "the -vb listing has its two separator lines");
    FUZZ_CHECK(r != ListingResult::short_line || empty_form, "every member line has a name");
    if (r == ListingResult::ok) {
        FUZZ_CHECK(!has_dir, "a member under a directory is seen");
        FUZZ_CHECK(size_t(listing.member_count) == archive->members.size(),
                   "one member line per member");
        for (int i = 0; i < listing.member_count; i++) {
            std::string name(listing.members[i]->text, 14);
            name.erase(name.find_last_not_of(' ') + 1);
            // Printed in UTF-8, read back in code page 437 as every DOS name.
            FUZZ_CHECK(name == forms[size_t(i)], "the name read back is the member's DOS form");
        }
    }
    if (r == ListingResult::has_directory)
        FUZZ_CHECK(has_dir, "no directory seen where there is none");
    free_listing(&listing);
}

void extract_all(ZipArchive *archive, bool keep_dirs)
{
    const std::string root = fuzz_scratch_dir() + "/root";
    const std::string work = root + "/work";
    FUZZ_CHECK(chdir(work.c_str()) == 0, "chdir to work");
    ExtractRun run{};
    run.keep_dirs = keep_dirs;
    run.overwrite = OverwriteMode::all;
    FUZZ_CHECK(extract_begin(&run), "extract_begin");
    for (const ZipMember &m : archive->members)
        if (m.size <= EXTRACT_LIMIT && m.comp_size <= EXTRACT_LIMIT)
            extract_member(&run, &archive->reader, m);
    extract_end(&run);
    FUZZ_CHECK(chdir(fuzz_scratch_dir().c_str()) == 0, "chdir back");
    // Nothing but the work directory may be beside it.
    std::set<std::string> seen;
    DIR *d = opendir(root.c_str());
    FUZZ_CHECK(d != nullptr, "open root");
    while (dirent *e = readdir(d))
        seen.insert(e->d_name);
    closedir(d);
    FUZZ_CHECK(seen == (std::set<std::string>{".", "..", "work"}), "nothing written outside");
    fuzz_empty_dir(work);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    messages_set_program("fuzz");
    null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_fd, STDOUT_FILENO);
    const std::string &dir = fuzz_scratch_dir();
    mkdir((dir + "/root").c_str(), 0700);
    mkdir((dir + "/root/work").c_str(), 0700);
    dos_init(system_drive_table());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    write_input("in.zip", data, size);
    ZipArchive archive;
    std::string error;
    if (!zipread_open("in.zip", &archive, &error)) {
        FUZZ_CHECK(!error.empty(), "a failed open says why");
        return 0;
    }
    ZipDosForms dos = zipread_dos_forms(&archive);
    FUZZ_CHECK(dos.member_dir.size() == archive.members.size() &&
                   dos.leaf.size() == archive.members.size(),
               "one DOS form per member");
    std::vector<std::string> forms;
    for (size_t i = 0; i < archive.members.size(); i++)
        forms.push_back(zipread_dos_form(dos, &archive, i));
    list_into_file(&archive);
    check_listing(&archive, forms);
    for (const ZipMember &m : archive.members) {
        std::string why;
        ZipReadStatus s = zipread_member(&archive.reader, m, nullptr, nullptr, &why);
        FUZZ_CHECK(s == ZipReadStatus::ok || !why.empty(), "a failed member says why");
    }
    // What -t names of it: the archive laid out as -d would make it.
    std::vector<bool> all(archive.members.size(), true);
    for (const ExtractRefusal &r : extract_plan_refusals(archive, all, &archive.reader))
        FUZZ_CHECK(r.member < archive.members.size() && !r.message.empty(),
                   "a refusal names a member and says why");
    extract_all(&archive, size > 0 && (data[size - 1] & 1) != 0);
    zipread_close(&archive);
    return 0;
}
