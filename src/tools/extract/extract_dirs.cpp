// The run's bookkeeping (how members ended, what is reported) and the walk down a
// member's directories from the start directory: one component at a time, never through
// a symbolic link, keeping some handles between members (extract_keeps_handle).
#include "tools/extract/extract_pieces_private.h"

#include "tools/common/messages_report.h"
#include "tools/common/progress_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

int exit_code_of(ExtractOutcome outcome)
{
    switch (outcome) {
    case ExtractOutcome::done:
    case ExtractOutcome::declined:
        return TOOL_EXIT_OK;
    case ExtractOutcome::skipped:
        return TOOL_EXIT_WARNING;
    case ExtractOutcome::refused:
    case ExtractOutcome::bad:
        return TOOL_EXIT_DATA;
    case ExtractOutcome::write:
        return TOOL_EXIT_WRITE;
    }
    return TOOL_EXIT_INTERNAL;
}

// One step down from fd into part, made when missing and create is set. No handle, with
// *kind and *why, on failure; walked names the path so far for the message.
UniqueFd step_down(ExtractRun *run, int fd, const std::string &part, bool create,
                   const std::string &walked, ExtractOutcome *kind, std::string *why)
{
    UniqueFd next(openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid() && errno == ENOENT && create) {
        bool made = mkdirat(fd, part.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            *why = "cannot create directory " + walked + ": " + strerror(errno);
            *kind = ExtractOutcome::write;
            return UniqueFd();
        }
        next.reset(openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (made && next.valid() && fstat(next.get(), &st) == 0)
            run->made_dirs.insert({st.st_dev, st.st_ino});
    }
    if (!next.valid()) {
        int saved = errno;
        struct stat st;
        if ((saved == ELOOP || saved == ENOTDIR) &&
            fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            *why = "refused: the path goes through the symbolic link " + walked;
            *kind = ExtractOutcome::refused;
        } else if (saved == ENOTDIR || saved == ELOOP) {
            *why = "refused: " + walked + " exists and is not a directory";
            *kind = ExtractOutcome::refused;
        } else {
            *why = "cannot open directory " + walked + ": " + strerror(saved);
            *kind = ExtractOutcome::write;
        }
        return UniqueFd();
    }
    return next;
}

} // namespace

void extract_report(const std::string &shown, const std::string &message)
{
    progress_end_percent();
    fflush(stdout);
    report_name(shown, "%s", message.c_str());
}

ExtractOutcome extract_note(ExtractRun *run, ExtractOutcome outcome, int code)
{
    if (outcome > run->worst)
        run->worst = outcome;
    if (outcome >= ExtractOutcome::skipped)
        run->problems++;
    ExitCause cause = extract_exit_combined({run->exit_code, run->code_at},
                                            {code >= 0 ? code : exit_code_of(outcome), run->at});
    run->exit_code = cause.code;
    run->code_at = cause.at;
    return outcome;
}

ExitCause extract_exit_combined(ExitCause first, ExitCause second)
{
    if (exit_rank(second.code) != exit_rank(first.code))
        return exit_rank(second.code) > exit_rank(first.code) ? second : first;
    return second.at < first.at ? second : first;
}

bool extract_keeps_handle(size_t depth)
{
    return depth < EXTRACT_SHALLOW || (depth + 1) % EXTRACT_STRIDE == 0;
}

int extract_open_dirs(ExtractRun *run, const std::vector<std::string> &dirs, bool create,
                      ExtractOutcome *kind, std::string *why)
{
    size_t same = 0;
    while (same < dirs.size() && same < run->open_names.size() &&
           run->open_names[same] == dirs[same])
        same++;
    extract_drop_dirs(run, same);
    // The deepest level kept must have its handle: walk to it again from the nearest
    // level that kept one.
    size_t from = same;
    while (from > 0 && !run->open_fds[from - 1].valid())
        from--;
    if (from < same)
        extract_drop_dirs(run, from);
    std::string walked;
    for (size_t depth = 0; depth < from; depth++)
        walked += dirs[depth] + "/";
    for (size_t depth = from; depth < dirs.size(); depth++) {
        const std::string &part = dirs[depth];
        int fd = depth == 0 ? run->root_fd.get() : run->open_fds[depth - 1].get();
        walked += part;
        UniqueFd next = step_down(run, fd, part, create, walked, kind, why);
        if (!next.valid())
            return -1;
        // The level above gives up its handle unless it is one that keeps it.
        if (depth > 0 && !extract_keeps_handle(depth - 1))
            run->open_fds[depth - 1].reset();
        run->open_names.push_back(part);
        run->open_fds.push_back(std::move(next));
        walked += "/";
    }
    return dirs.empty() ? run->root_fd.get() : run->open_fds.back().get();
}

void extract_drop_dirs(ExtractRun *run, size_t keep)
{
    while (run->open_fds.size() > keep) {
        run->open_fds.pop_back();
        run->open_names.pop_back();
    }
}
