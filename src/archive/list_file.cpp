// The selection list file "KVTEMP.$$$" in the current directory: one line per marked
// entry of a file list, the entry's 14 bytes with the mark turned back into a blank,
// then CR LF (the text-mode line end), so every line is 16 bytes. The archivers read
// it as "@kvtemp.$$$".
//
// The claim: the host path and identity of the file this operation created. Only that
// file is ever rewritten or removed, also from a signal handler when the program is
// ended while the file exists (Ctrl-C, a hangup, SIGTERM).
#include "archive/list_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_path.h"
#include "contract/archivers.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace
{

struct Claim {
    volatile sig_atomic_t held;
    char host[PATH_MAX];
    DosFileId id;
};
Claim claim;

const int guarded_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int GUARDED = sizeof guarded_signals / sizeof guarded_signals[0];
struct sigaction previous_actions[GUARDED];

// Async-signal-safe: lstat and unlink only.
void remove_if_ours()
{
    if (!claim.held)
        return;
    struct stat st;
    if (lstat(claim.host, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_dev == claim.id.dev &&
        (uint64_t)st.st_ino == claim.id.ino)
        unlink(claim.host);
}

void on_guarded_signal(int sig)
{
    remove_if_ours();
    claim.held = 0;
    for (int i = 0; i < GUARDED; i++) {
        if (guarded_signals[i] != sig)
            continue;
        sigaction(sig, &previous_actions[i], nullptr);
        if (previous_actions[i].sa_handler == SIG_IGN)
            return;
        if (previous_actions[i].sa_handler != SIG_DFL)
            previous_actions[i].sa_handler(sig); // the terminal's: restores it and ends
        else
            raise(sig);
    }
}

void guard(bool on)
{
    if (on) {
        struct sigaction sa = {};
        sa.sa_handler = on_guarded_signal;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < GUARDED; i++)
            sigaction(guarded_signals[i], &sa, &previous_actions[i]);
    } else {
        for (int i = 0; i < GUARDED; i++)
            sigaction(guarded_signals[i], &previous_actions[i], nullptr);
    }
}

} // namespace

int claim_list_file()
{
    if (claim.held)
        return 0;
    DosFileId id;
    std::string host;
    DosTextFile *file = dos_text_create_new(LIST_FILE_NAME, &id, &host);
    if (file == nullptr)
        return errno == EEXIST ? LIST_FILE_TAKEN : LIST_FILE_FAILED;
    if (host.size() >= sizeof claim.host) { // cannot happen: host paths are below PATH_MAX
        dos_text_close(file);
        unlink(host.c_str());
        return LIST_FILE_FAILED;
    }
    memcpy(claim.host, host.c_str(), host.size() + 1);
    claim.id = id;
    guard(true);
    claim.held = 1;
    return dos_text_close(file) == 0 ? 0 : LIST_FILE_FAILED;
}

bool list_file_still_ours()
{
    if (!claim.held)
        return false;
    struct stat st;
    return lstat(claim.host, &st) == 0 && S_ISREG(st.st_mode) &&
           (uint64_t)st.st_dev == claim.id.dev && (uint64_t)st.st_ino == claim.id.ino;
}

void release_list_file()
{
    if (!claim.held)
        return;
    remove_if_ours();
    dos_names_forget(parent_of(claim.host).c_str());
    claim.held = 0;
    guard(false);
}

int write_list_file(FileList files, int count)
{
    int claimed = claim_list_file();
    if (claimed != 0)
        return claimed;
    // Rewritten only while it is the file created, never through a symbolic link.
    DosTextFile *file =
        list_file_still_ours() ? dos_text_rewrite(LIST_FILE_NAME, claim.id) : nullptr;
    if (file == nullptr)
        return LIST_FILE_FAILED;

    int written = 0;
    bool failed = false;
    for (int i = 0; i < count && !failed; i++) {
        if (files[i]->text[MARK_BYTE] != MARK)
            continue;
        // The name padded to the width, the mark among the padding, the line feed (CR LF
        // once written).
        static_assert(MARK_BYTE < LIST_NAME_WIDTH && LIST_NAME_WIDTH < sizeof files[i]->text);
        char line[LIST_NAME_WIDTH + 1];
        memcpy(line, files[i]->text, sizeof line);
        line[MARK_BYTE] = ' ';
        if (dos_text_write(file, line, sizeof line) != 0)
            failed = true;
        else
            written++;
    }
    if (dos_text_close(file) != 0)
        failed = true;

    if (failed) {
        // A partial list must not reach an archiver: the file goes, the marks stay.
        release_list_file();
        return LIST_FILE_FAILED;
    }
    for (int i = 0; i < count; i++)
        if (files[i]->text[MARK_BYTE] == MARK)
            files[i]->text[MARK_BYTE] = ' ';
    return written;
}
