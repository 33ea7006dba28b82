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
#include "tools/extract/extract_pieces.h"

#include "tools/common/messages_report.h"
#include "tools/common/progress_terminal.h"

#include <atomic>
#include <thread>
#include <unordered_map>

namespace
{

struct Shared {
    const std::vector<bool> *chosen;
    bool test;
    std::atomic<size_t> next{0};
};

void work(Shared *shared, const ZipArchive *archive, ZipReader *reader, ExtractRun *run)
{
    for (;;) {
        size_t i = shared->next.fetch_add(1);
        if (i >= archive->members.size())
            return;
        if (!(*shared->chosen)[i])
            continue;
        if (shared->test)
            extract_test_member(run, reader, archive->members[i]);
        else
            extract_member(run, reader, archive->members[i]);
    }
}

} // namespace

namespace
{

// A path level by its parent's key and its own name. Two paths sharing a key (a 64-bit
// hash: practically never) only make the members go one by one.
uint64_t level_key(uint64_t parent, const std::string &name)
{
    uint64_t h = parent ^ 0x9e3779b97f4a7c15ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

// What a path level is used as: a directory of a member that is not a link, a file (or
// directory member's own level), a link, a directory on the way to a link.
enum : uint8_t { LEVEL_DIR = 1, LEVEL_FILE = 2, LEVEL_LINK = 4, LEVEL_LINK_DIR = 8 };

} // namespace

ExtractOrder extract_order(const ZipArchive &archive, const std::vector<bool> &chosen,
                           bool keep_dirs)
{
    // What each path level is used as, keyed by parent and name (not by the whole
    // prefix, so a deep path costs its length, not its square). Links among themselves
    // keep their order (they are made one by one), so only their clashes with the
    // other members count.
    std::unordered_map<uint64_t, uint8_t> levels;
    bool links = false;
    for (size_t i = 0; i < archive.members.size(); i++) {
        if (!chosen[i])
            continue;
        const ZipMember &m = archive.members[i];
        ExtractPath p;
        std::string why;
        if (!extract_split_name(std::string(m.name), m.is_dir, keep_dirs, &p, &why))
            continue; // refused whatever the order
        links = links || m.is_symlink;
        uint8_t dir_use = m.is_symlink ? LEVEL_LINK_DIR : LEVEL_DIR;
        uint8_t dir_clash = m.is_symlink ? LEVEL_FILE : LEVEL_FILE | LEVEL_LINK;
        uint64_t key = 0;
        for (const std::string &d : p.dirs) {
            key = level_key(key, d);
            uint8_t &use = levels[key];
            if (use & dir_clash)
                return ExtractOrder::archive;
            use |= dir_use;
        }
        if (m.is_dir)
            continue;
        uint8_t &use = levels[level_key(key, p.leaf)];
        uint8_t leaf_clash = m.is_symlink ? LEVEL_DIR | LEVEL_FILE : 0xff;
        if (use & leaf_clash)
            return ExtractOrder::archive;
        use |= m.is_symlink ? LEVEL_LINK : LEVEL_FILE;
    }
    return links ? ExtractOrder::links_last : ExtractOrder::any;
}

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
            extract_note(run, r.outcome);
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
        work(&last, archive, &archive->reader, run);
    }
    extract_end(run);
}
