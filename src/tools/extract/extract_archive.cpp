// Running extraction over a whole archive: one by one when the user may be asked
// about existing files or for a password (the questions come in archive order),
// otherwise on several threads. The threads share the archive's table; each has its own
// reader (its buffers) and its own run
// (directory handles, counters); what they found is merged at the end, and the directories' modes
// and times are set once every file is written. Threads are used only when the order of the members
// cannot change the result: no name written twice and no file where another member needs a
// directory. Symbolic links are made after every other member, one by one in archive order, once
// the threads are done: a link decides whether a later member's path is refused, so no other
// member may pass through, or stand where, a link stands; links are resolved against the
// directories the threads made, and checked again once all exist (extract_links.cpp).
#include "tools/extract/extract_pieces_private.h"

#include "tools/common/messages_report.h"
#include "tools/common/progress_terminal.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{

struct Shared {
    const std::vector<bool> *chosen;
    bool test;
    // The members in runs taken whole by one thread: runs[k] .. runs[k + 1] (the last
    // entry the end). One shared counter touched for every small member would cost more
    // than testing it; a large member makes a run of its own, so none waits behind it.
    std::vector<size_t> runs;
    std::atomic<size_t> next{0};
};

constexpr size_t RUN_MEMBERS = 64;
constexpr uint64_t RUN_BYTES = 1u << 20;

// Cuts the members into runs for threads threads: at most RUN_MEMBERS members and
// RUN_BYTES of compressed data each, and small enough that every thread gets several.
void cut_runs(Shared *shared, const ZipArchive &archive, unsigned threads)
{
    const std::vector<bool> &chosen = *shared->chosen;
    size_t members = 0;
    for (bool c : chosen)
        members += c ? 1 : 0;
    size_t most = std::clamp<size_t>(members / (4 * size_t(threads)), 1, RUN_MEMBERS);
    shared->runs.clear();
    size_t in_run = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < chosen.size(); i++) {
        if (!chosen[i])
            continue;
        uint64_t size = archive.members[i].comp_size;
        if (in_run == 0 || in_run == most || bytes + size > RUN_BYTES) {
            shared->runs.push_back(i);
            in_run = 0;
            bytes = 0;
        }
        in_run++;
        bytes += size;
    }
    shared->runs.push_back(chosen.size());
}

void work(Shared *shared, const ZipArchive *archive, ZipReader *reader, ExtractRun *run)
{
    for (;;) {
        size_t k = shared->next.fetch_add(1);
        if (k + 1 >= shared->runs.size())
            break;
        for (size_t i = shared->runs[k]; i < shared->runs[k + 1]; i++) {
            if (!(*shared->chosen)[i])
                continue;
            run->at = i;
            if (shared->test)
                extract_test_member(run, reader, archive->members[i]);
            else
                extract_member(run, reader, archive->members[i]);
        }
    }
    run->at = EXTRACT_AFTER_MEMBERS;
}

} // namespace

namespace
{

unsigned thread_count(const std::vector<bool> &chosen)
{
    size_t members = 0;
    for (bool c : chosen)
        members += c ? 1 : 0;
    unsigned cores = std::thread::hardware_concurrency();
    unsigned n = cores < 1 ? 1 : cores > EXTRACT_THREADS ? EXTRACT_THREADS : cores;
    return members < 2 * n ? 1 : n;
}

// A password question comes in archive order, between the members' lines.
bool password_question_possible(const ZipArchive &archive, const std::vector<bool> &chosen)
{
    if (!zipread_password_may_ask())
        return false;
    for (size_t i = 0; i < archive.members.size(); i++)
        if (chosen[i] && archive.members[i].encryption != ZipEncryption::none)
            return true;
    return false;
}

} // namespace

void extract_archive(ZipArchive *archive, const std::vector<bool> &chosen_members, bool test,
                     ExtractRun *run)
{
    std::vector<bool> chosen = chosen_members;
    if (test) {
        // What extraction would refuse, named as extraction names it, and not tested.
        for (const ExtractRefusal &r : extract_plan_refusals(*archive, chosen, &archive->reader)) {
            extract_report(r.shown, r.message);
            run->at = r.member;
            extract_note(run, r.outcome);
            run->at = EXTRACT_AFTER_MEMBERS;
            chosen[r.member] = false;
        }
    }
    extract_install_signal_handlers();
    ExtractOrder order = test ? ExtractOrder::any : extract_order(*archive, chosen, run->keep_dirs);
    // With links made last, the threads take every other member.
    std::vector<bool> plain = chosen;
    if (order == ExtractOrder::links_last)
        for (size_t i = 0; i < plain.size(); i++)
            plain[i] = plain[i] && !archive->members[i].is_symlink;
    unsigned threads = 1;
    if (run->overwrite != OverwriteMode::ask && !password_question_possible(*archive, chosen) &&
        order != ExtractOrder::archive)
        threads = thread_count(plain);
    run->slot = 0;
    Shared shared;
    shared.chosen = threads > 1 ? &plain : &chosen;
    shared.test = test;
    cut_runs(&shared, *archive, threads);
    if (threads <= 1) {
        work(&shared, archive, &archive->reader, run);
        extract_end(run);
        return;
    }
    progress_is_terminal(); // decided before the threads look at it
    run->no_percent = true;
    std::vector<ZipReader> readers(threads - 1);
    std::vector<ExtractRun> runs(threads - 1);
    std::vector<bool> ready(threads - 1, false);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t + 1 < threads; t++) {
        std::string error;
        if (!zipread_reader_open(archive, &readers[t], &error))
            break; // fewer helpers; the members are shared among those that started
        // The settings; extract_begin sets up the rest.
        runs[t].keep_dirs = run->keep_dirs;
        runs[t].overwrite = run->overwrite;
        runs[t].ask = run->ask;
        runs[t].no_percent = run->no_percent;
        runs[t].slot = t + 1;
        if (!extract_begin(&runs[t])) {
            zipread_reader_close(&readers[t]);
            break;
        }
        ready[t] = true;
        pool.emplace_back(work, &shared, archive, &readers[t], &runs[t]);
    }
    work(&shared, archive, &archive->reader, run);
    for (std::thread &t : pool)
        t.join();
    for (unsigned t = 0; t + 1 < threads; t++) {
        if (!ready[t])
            continue;
        extract_merge(run, &runs[t]);
        zipread_reader_close(&readers[t]);
    }
    if (order == ExtractOrder::links_last) {
        std::vector<bool> links(chosen.size());
        for (size_t i = 0; i < links.size(); i++)
            links[i] = chosen[i] && archive->members[i].is_symlink;
        Shared last;
        last.chosen = &links;
        last.test = test;
        cut_runs(&last, *archive, 1);
        work(&last, archive, &archive->reader, run);
    }
    extract_end(run);
}
