// Fuzz target: Kelva's reader of the contents listing (the unzip options), fed an
// arbitrary "kvtemp.$$$" through the DOS layer's text files (CR LF, 0x1A marks). The
// reader must always end, and what it accepts must be a member list the file panel
// can take: 1 to 399 unmarked 16-byte entries, null after the last.
#include "tests/fuzz/fuzz_common.h"

#include "archive/listing.h"
#include "platform/dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_scratch_dir();
    dos_init(system_drive_table());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = open("kvtemp.$$$", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "create listing");
    FUZZ_CHECK(write(fd, data, size) == ssize_t(size), "write listing");
    close(fd);

    Listing listing = {};
    ListingResult r = read_listing("kvtemp.$$$", &listing);
    FUZZ_CHECK(listing.line_count <= LISTING_LINES, "line table capacity");
    if (r == ListingResult::ok) {
        FUZZ_CHECK(listing.member_count >= 1 && listing.member_count <= LIST_MAX,
                   "1 to 399 members");
        FUZZ_CHECK(listing.members[listing.member_count] == nullptr, "null after the last");
        for (int i = 0; i < listing.member_count; i++) {
            const FileEntry *e = listing.members[i];
            FUZZ_CHECK(e->text[MARK_BYTE] == ' ', "entry unmarked");
            FUZZ_CHECK(e->text[14] == '\n' && e->text[15] == '\0', "entry layout");
            FUZZ_CHECK(memchr(e->text, '\n', 14) == nullptr, "no line feed in a name");
        }
    }
    free_listing(&listing);
    FUZZ_CHECK(listing.lines == nullptr && listing.member_count == 0, "released");
    return 0;
}
