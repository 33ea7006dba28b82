// How the chosen members' paths meet, found with a sorted array and one pass: every path
// level a member uses (the directories on its way, its own place) becomes a 64-bit key,
// a hash of the level's parent key and its name with the use in the low bits; the keys
// are sorted by radix and each run of one level is looked at once (for a large archive
// on several threads, each over a shelf of the keys). Nothing is kept per member but its keys, and
// nothing is allocated for a name. Two levels sharing a hash (practically never) only look like a
// meeting: the callers then take the slow, exact way, so a collision can cost time but
// never hide a meeting.
#include "tools/extract/extract_pieces_private.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <thread>

namespace
{

// What a level is used as: a directory of a member that is not a link (or a directory
// member's own level), a directory on the way to a link, a file's place, a link's place.
enum : uint64_t { USE_DIR = 0, USE_LINK_DIR = 1, USE_FILE = 2, USE_LINK = 3, USE_BITS = 3 };

uint64_t level_key(uint64_t parent, std::string_view name)
{
    uint64_t h = parent ^ 0x9e3779b97f4a7c15ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h & ~USE_BITS;
}

// LSD radix sort, 16 bits a pass: equal keys side by side.
void radix_sort(std::vector<uint64_t> *keys)
{
    std::vector<uint64_t> other(keys->size());
    std::vector<uint32_t> count(1u << 16);
    for (unsigned shift = 0; shift < 64; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (uint64_t k : *keys)
            count[(k >> shift) & 0xffff]++;
        uint32_t at = 0;
        for (uint32_t &c : count) {
            uint32_t n = c;
            c = at;
            at += n;
        }
        for (uint64_t k : *keys)
            other[count[(k >> shift) & 0xffff]++] = k;
        keys->swap(other);
    }
}

// The shelf of shelves shelves a key goes on: by its top bits, so that all the keys of
// one level meet on one shelf.
size_t shelf_of(uint64_t key, size_t shelves)
{
    return size_t(((key >> 32) * shelves) >> 32);
}

// The keys of members [from, to) onto *shelves; links and unsafe names into *meet.
void make_keys(const ZipArchive &archive, const std::vector<bool> &chosen, bool keep_dirs,
               size_t from, size_t to, std::vector<std::vector<uint64_t>> *shelves,
               PathMeetings *meet)
{
    for (std::vector<uint64_t> &shelf : *shelves)
        shelf.reserve((to - from + (to - from) / 4) / shelves->size());
    auto put = [shelves](uint64_t key) {
        (*shelves)[shelf_of(key, shelves->size())].push_back(key);
    };
    // Directory levels repeat from member to member: one seen lately is not put again
    // (a directory used twice as one is no meeting).
    std::array<uint64_t, 4096> recent;
    recent.fill(~0ull);
    std::vector<std::string_view> parts;
    std::string why;
    for (size_t i = from; i < to; i++) {
        if (!chosen[i])
            continue;
        const ZipMember &m = archive.members[i];
        if (!extract_name_parts(m.name, m.is_dir, &parts, &why)) {
            meet->unsafe.push_back(i); // refused whatever the order
            continue;
        }
        meet->links = meet->links || m.is_symlink;
        size_t dirs = m.is_dir ? parts.size() : parts.size() - 1;
        uint64_t dir_use = m.is_symlink ? USE_LINK_DIR : USE_DIR;
        uint64_t key = 0;
        if (keep_dirs) {
            for (size_t k = 0; k < dirs; k++) {
                key = level_key(key, parts[k]);
                uint64_t &seen = recent[(key >> 2) & (recent.size() - 1)];
                if (seen == (key | dir_use))
                    continue;
                seen = key | dir_use;
                put(key | dir_use);
            }
        }
        if (!m.is_dir)
            put(level_key(key, parts.back()) | (m.is_symlink ? USE_LINK : USE_FILE));
    }
}

// Sorts one shelf and looks at each run of one level: what meets there goes into *meet.
void look_at_runs(std::vector<uint64_t> *keys, PathMeetings *meet)
{
    radix_sort(keys);
    for (size_t from = 0; from < keys->size();) {
        size_t to = from;
        unsigned uses = 0, files = 0;
        for (; to < keys->size() && ((*keys)[to] & ~USE_BITS) == ((*keys)[from] & ~USE_BITS);
             to++) {
            uses |= 1u << ((*keys)[to] & USE_BITS);
            files += ((*keys)[to] & USE_BITS) == USE_FILE;
        }
        from = to;
        bool file = files > 0, dir = (uses & (1u << USE_DIR)) != 0,
             link_dir = (uses & (1u << USE_LINK_DIR)) != 0, link = (uses & (1u << USE_LINK)) != 0;
        meet->file_twice = meet->file_twice || files > 1;
        meet->file_meets_other = meet->file_meets_other || (file && (dir || link_dir || link));
        meet->link_meets_dir = meet->link_meets_dir || (link && dir);
    }
}

// Runs job(0) .. job(threads - 1), the last on this thread.
void on_threads(unsigned threads, const std::function<void(unsigned)> &job)
{
    std::vector<std::thread> pool;
    for (unsigned t = 0; t + 1 < threads; t++)
        pool.emplace_back(job, t);
    job(threads - 1);
    for (std::thread &t : pool)
        t.join();
}

// Below this many members the keys are made on one thread.
constexpr size_t SHARED_FROM = 1u << 16;

} // namespace

PathMeetings extract_path_meetings(const ZipArchive &archive, const std::vector<bool> &chosen,
                                   bool keep_dirs)
{
    // On up to EXTRACT_THREADS threads: each makes the keys of its part of the members
    // and shelves them by their top bits; then each sorts and looks at one shelf of all
    // the parts' keys (a level's keys are all on one shelf).
    size_t count = archive.members.size();
    unsigned cores = std::thread::hardware_concurrency();
    unsigned threads = count < SHARED_FROM || cores < 2 ? 1 : std::min(cores, EXTRACT_THREADS);
    std::vector<std::vector<std::vector<uint64_t>>> shelves(
        threads, std::vector<std::vector<uint64_t>>(threads));
    std::vector<PathMeetings> parts(threads), found(threads);
    on_threads(threads, [&](unsigned t) {
        make_keys(archive, chosen, keep_dirs, count * t / threads, count * (t + 1) / threads,
                  &shelves[t], &parts[t]);
    });
    on_threads(threads, [&](unsigned shelf) {
        std::vector<uint64_t> keys = std::move(shelves[0][shelf]);
        for (unsigned t = 1; t < threads; t++) {
            keys.insert(keys.end(), shelves[t][shelf].begin(), shelves[t][shelf].end());
            std::vector<uint64_t>().swap(shelves[t][shelf]);
        }
        look_at_runs(&keys, &found[shelf]);
    });
    PathMeetings meet;
    for (unsigned t = 0; t < threads; t++) {
        meet.links = meet.links || parts[t].links;
        meet.unsafe.insert(meet.unsafe.end(), parts[t].unsafe.begin(), parts[t].unsafe.end());
        meet.file_twice = meet.file_twice || found[t].file_twice;
        meet.file_meets_other = meet.file_meets_other || found[t].file_meets_other;
        meet.link_meets_dir = meet.link_meets_dir || found[t].link_meets_dir;
    }
    return meet;
}

ExtractOrder extract_order(const ZipArchive &archive, const std::vector<bool> &chosen,
                           bool keep_dirs)
{
    // Links among themselves keep their order (they are made one by one), so only their
    // meetings with the other members count.
    PathMeetings meet = extract_path_meetings(archive, chosen, keep_dirs);
    if (meet.file_twice || meet.file_meets_other || meet.link_meets_dir)
        return ExtractOrder::archive;
    return meet.links ? ExtractOrder::links_last : ExtractOrder::any;
}
