// The 8.3 name table of a directory: fitting names, aliases, lookups both ways,
// and the small cache that keeps the tables of recently used directories.
//
// A table is built in three steps: read and sort the host names, place the names
// that fit 8.3 (upper-cased, first come first served), then give every other entry
// an alias BASE~N.EXT. The DOS names live in an open-addressing hash (the slots
// array) so that both "is this name taken" while building and "which entry is
// shown as NOTES.TXT" afterwards cost one probe.
#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "base/ascii.h"
#include "base/dos_cp437.h"
#include "base/unique_fd.h"

bool dos_name_char(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

// ---- one character of a host name -----------------------------------------------

namespace
{

// What one character of a host name becomes in a DOS name: exact, the byte of a name
// that fits (its upper case, the name otherwise as it is), or 0 when a fitting name
// cannot hold it; alias, the byte an alias gives it (DOS's upper case, which brings
// some accented letters to their plain letter), or '_'.
struct DosChar {
    uint8_t exact;
    uint8_t alias;
};

// True for a code page 437 byte a DOS name may hold as a letter: the accented
// upper-case letters DOS's upper-casing gives (Ç Ä Å É Æ Ö Ü Ñ).
bool accented_upper(uint8_t byte)
{
    return byte >= 0x80 && dos_cp437_upper(byte) == byte && byte <= 0xA5 &&
           dos_cp437_unicode(byte) >= 0xC0 && dos_cp437_unicode(byte) <= 0xDE;
}

DosChar dos_char(int32_t code_point)
{
    if (code_point < 0)
        return {0, '_'}; // no UTF-8 character
    if (code_point < 0x80) {
        unsigned char c = (unsigned char)code_point;
        if (!dos_name_char(c))
            return {0, '_'};
        return {(uint8_t)ascii_upper((char)c), (uint8_t)ascii_upper((char)c)};
    }
    int byte = dos_cp437_from_unicode((uint32_t)code_point);
    if (byte < 0x80)
        return {0, '_'}; // the code page lacks it
    uint8_t upper = dos_cp437_upper((uint8_t)byte);
    if (accented_upper(upper))
        return {upper, upper};
    if (upper < 0x80)
        return {0, upper}; // a letter without an upper-case form: its plain letter
    return {0, '_'};       // not a letter
}

// The character at the start of a host name, and the bytes it takes there.
DosChar next_dos_char(const char *name, size_t length, size_t *used)
{
    return dos_char(utf8_next(name, length, used));
}

} // namespace

bool dos_name_fitting_form(const char *name, size_t length, char dos[DOS_NAME_SIZE])
{
    size_t out = 0, base = 0, ext = 0;
    bool dot = false;
    for (size_t at = 0; at < length;) {
        if (name[at] == '.') {
            if (dot)
                return false; // a second dot
            dot = true;
            dos[out++] = '.';
            at++;
            continue;
        }
        size_t used;
        DosChar c = next_dos_char(name + at, length - at, &used);
        if (c.exact == 0)
            return false;
        if (dot ? ++ext > 3 : ++base > 8)
            return false;
        dos[out++] = (char)c.exact;
        at += used;
    }
    if (base < 1 || (dot && ext < 1))
        return false;
    dos[out] = 0;
    return true;
}

bool dos_form_is_83(const char *dos, size_t length)
{
    size_t base = 0, ext = 0;
    bool dot = false;
    for (size_t i = 0; i < length; i++) {
        uint8_t c = (uint8_t)dos[i];
        if (c == '.') {
            if (dot)
                return false;
            dot = true;
        } else if ((c < 0x80 && dos_name_char(c) && ascii_upper((char)c) == (char)c) ||
                   accented_upper(c)) {
            if (dot ? ++ext > 3 : ++base > 8)
                return false;
        } else {
            return false;
        }
    }
    return base >= 1 && (!dot || ext >= 1);
}

// ---- the hash of DOS names ---------------------------------------------------

static uint32_t name_hash(const char *s)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (; *s; s++) {
        h ^= (unsigned char)*s;
        h *= 16777619u;
    }
    return h;
}

// The slot that holds dos, or the empty slot where it would go.
static size_t probe(const DosNameTable &t, const char *dos, bool *found)
{
    size_t mask = t.slots.size() - 1;
    size_t i = name_hash(dos) & mask;
    while (t.slots[i] != 0) {
        if (strcmp(t.names[t.slots[i] - 1].dos, dos) == 0) {
            *found = true;
            return i;
        }
        i = (i + 1) & mask;
    }
    *found = false;
    return i;
}

// Gives entry index the name dos when it is free; false when taken.
static bool place(DosNameTable *t, size_t index, const char *dos)
{
    bool found;
    size_t slot = probe(*t, dos, &found);
    if (found)
        return false;
    memcpy(t->names[index].dos, dos, strlen(dos) + 1);
    t->slots[slot] = (uint32_t)index + 1;
    return true;
}

// ---- aliases -------------------------------------------------------------------

// The first six characters of the alias base (all that any BASE~N can keep) and
// the extension, from a host name that does not fit or whose name was taken.
static void alias_parts(const char *host, size_t length, char base6[7], char ext[4])
{
    size_t first = 0;
    while (first < length && (host[first] == '.' || host[first] == ' '))
        first++;
    size_t last_dot = length;
    for (size_t i = length; i > first; i--)
        if (host[i - 1] == '.') {
            last_dot = i - 1;
            break;
        }
    int nb = 0;
    for (size_t i = first, used = 1; i < last_dot && nb < 6; i += used) {
        used = 1;
        if (host[i] == ' ' || host[i] == '.')
            continue;
        base6[nb++] = (char)next_dos_char(host + i, last_dot - i, &used).alias;
    }
    base6[nb] = 0;
    int ne = 0;
    for (size_t i = last_dot + 1, used = 1; i < length && ne < 3; i += used) {
        used = 1;
        if (host[i] == ' ')
            continue;
        ext[ne++] = (char)next_dos_char(host + i, length - i, &used).alias;
    }
    ext[ne] = 0;
}

// BASE~N.EXT with the base cut so that BASE~N has at most 8 characters.
static void alias_candidate(const char *base6, const char *ext, uint32_t n, char out[13])
{
    char digits[12];
    int nd = 0;
    do {
        digits[nd++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = 0; i < nd / 2; i++)
        std::swap(digits[i], digits[nd - 1 - i]);
    int keep = 7 - nd;
    int nb = (int)strlen(base6);
    if (nb > keep)
        nb = keep;
    char *p = out;
    memcpy(p, base6, nb);
    p += nb;
    *p++ = '~';
    memcpy(p, digits, nd);
    p += nd;
    if (*ext) {
        *p++ = '.';
        size_t ne = strlen(ext);
        memcpy(p, ext, ne);
        p += ne;
    }
    *p = 0;
}

// ---- sorting by bytes ------------------------------------------------------------

// Byte depth of an entry's host name, 0 past its end (host names hold no NUL).
static int byte_at(const DosName &e, size_t depth)
{
    return depth < e.host_length ? (unsigned char)e.host[depth] : 0;
}

// Whether a's host name sorts before b's, both known equal before depth.
static bool host_before(const DosName &a, const DosName &b, size_t depth)
{
    std::string_view x(a.host, a.host_length), y(b.host, b.host_length);
    return x.substr(std::min(depth, x.size())) < y.substr(std::min(depth, y.size()));
}

// Multikey quicksort (three-way partitions on one byte at a time): names in one
// directory often share long beginnings ("IMG_2026...", "Project report ..."), which
// a plain comparison sort reads again at every comparison. Past a depth budget the
// rest goes to std::sort, so no arrangement of names can make the recursion deep.
static void sort_by_bytes(DosName *a, size_t n, size_t depth, int budget)
{
    while (n > 12) {
        if (budget-- <= 0) {
            std::sort(a, a + n, [depth](const DosName &x, const DosName &y) {
                return host_before(x, y, depth);
            });
            return;
        }
        int x = byte_at(a[0], depth), y = byte_at(a[n / 2], depth), z = byte_at(a[n - 1], depth);
        int pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        size_t lt = 0, i = 0, gt = n; // [0,lt) below, [lt,gt) equal, [gt,n) above
        while (i < gt) {
            int c = byte_at(a[i], depth);
            if (c < pivot)
                std::swap(a[lt++], a[i++]);
            else if (c > pivot)
                std::swap(a[i], a[--gt]);
            else
                i++;
        }
        sort_by_bytes(a, lt, depth, budget);
        sort_by_bytes(a + gt, n - gt, depth, budget);
        if (pivot == 0) // the equal part ended here: those names are equal
            return;
        a += lt;
        n = gt - lt;
        depth++;
    }
    for (size_t i = 1; i < n; i++) { // small parts: insertion sort on the rest of the names
        DosName e = a[i];
        size_t j = i;
        for (; j > 0 && host_before(e, a[j - 1], depth); j--)
            a[j] = a[j - 1];
        a[j] = e;
    }
}

// Sorts the names, drops duplicates and computes every DOS name.
static void compute_names(DosNameTable *t)
{
    std::vector<DosName> &names = t->names;
    sort_by_bytes(names.data(), names.size(), 0, 48);
    auto same = [](const DosName &a, const DosName &b) {
        return std::string_view(a.host, a.host_length) == std::string_view(b.host, b.host_length);
    };
    names.erase(std::unique(names.begin(), names.end(), same), names.end());

    size_t n = t->names.size();
    size_t capacity = 16;
    while (capacity < 2 * n + 1)
        capacity *= 2;
    t->slots.assign(capacity, 0);

    // Fitting names first, in sort order: the first of several with one upper-cased
    // form keeps it.
    std::vector<size_t> need_alias;
    for (size_t i = 0; i < n; i++) {
        DosName &e = t->names[i];
        e.dos[0] = 0;
        char dos[DOS_NAME_SIZE];
        if (dos_name_fitting_form(e.host, e.host_length, dos) && place(t, i, dos))
            continue;
        need_alias.push_back(i);
    }

    // Then aliases, in sort order. Every base sharing its first six characters and
    // its extension runs through the same candidates, so one counter per such pair
    // says where the search for a free N goes on.
    std::unordered_map<std::string, uint32_t> next_number;
    for (size_t i : need_alias) {
        DosName &e = t->names[i];
        char base6[7], ext[4];
        alias_parts(e.host, e.host_length, base6, ext);
        std::string key = std::string(base6) + '.' + ext;
        uint32_t &number = next_number[key];
        if (number == 0)
            number = 1;
        for (; number <= 9999999; number++) {
            char dos[DOS_NAME_SIZE];
            alias_candidate(base6, ext, number, dos);
            if (place(t, i, dos))
                break;
        }
        number++; // past the one just used (or past the end: no name left)
    }

    // The order directory searches answer in: by DOS name; entries left without one last.
    t->dos_order.resize(n);
    for (size_t i = 0; i < n; i++)
        t->dos_order[i] = (uint32_t)i;
    std::sort(t->dos_order.begin(), t->dos_order.end(), [t](uint32_t a, uint32_t b) {
        const char *x = t->names[a].dos, *y = t->names[b].dos;
        if ((x[0] == 0) != (y[0] == 0))
            return y[0] == 0;
        return strcmp(x, y) < 0;
    });
}

// ---- lookups -------------------------------------------------------------------

long dos_names_find_dos(const DosNameTable &table, const char *dos_name)
{
    std::string key = dos_cp437_key(dos_name);
    if (key.empty() || key.size() >= DOS_NAME_SIZE || table.names.empty())
        return -1;
    bool found;
    size_t slot = probe(table, key.c_str(), &found);
    return found ? (long)table.slots[slot] - 1 : -1;
}

long dos_names_find_host(const DosNameTable &table, std::string_view host_name)
{
    auto it = std::lower_bound(table.names.begin(), table.names.end(), host_name,
                               [](const DosName &e, std::string_view name) {
                                   return std::string_view(e.host, e.host_length) < name;
                               });
    if (it == table.names.end() || std::string_view(it->host, it->host_length) != host_name)
        return -1;
    return (long)(it - table.names.begin());
}

// Adds a name the table will own; its host pointer is set by point_into_pool.
static void add_name(DosNameTable *t, const char *name, size_t length, uint8_t type)
{
    DosName e{};
    e.host_length = (uint32_t)length;
    e.type = type;
    t->pool.append(name, length);
    t->pool.push_back('\0');
    t->names.push_back(e);
}

// Once the pool holds every name (and moves no more), each entry points at its own.
static void point_into_pool(DosNameTable *t)
{
    const char *at = t->pool.c_str();
    for (DosName &e : t->names) {
        e.host = at;
        at += e.host_length + 1;
    }
}

static bool is_dot_entry(const char *name, size_t length)
{
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// Names that cannot be directory entries: empty, "." and "..", holding a NUL or a slash.
static bool entry_name(std::string_view name)
{
    return !name.empty() && !is_dot_entry(name.data(), name.size()) &&
           name.find('\0') == std::string_view::npos && name.find('/') == std::string_view::npos;
}

DosNameTableRef dos_names_of_list(const std::vector<std::string> &host_names)
{
    auto t = std::make_shared<DosNameTable>();
    t->names.reserve(host_names.size());
    for (const std::string &name : host_names)
        if (entry_name(name))
            add_name(t.get(), name.data(), name.size(), DT_UNKNOWN);
    point_into_pool(t.get());
    compute_names(t.get());
    return t;
}

DosNameTableRef dos_names_of_views(const std::vector<std::string_view> &host_names)
{
    auto t = std::make_shared<DosNameTable>();
    t->names.reserve(host_names.size());
    for (std::string_view name : host_names) {
        if (!entry_name(name))
            continue;
        DosName e{};
        e.host = name.data();
        e.host_length = (uint32_t)name.size();
        e.type = DT_UNKNOWN;
        t->names.push_back(e);
    }
    compute_names(t.get());
    return t;
}

// ---- tables of host directories, cached ------------------------------------------

// A cached table is trusted only while the directory's identity and change times
// are those it was read with. A change in the same clock tick as the last one before
// the read would not move the times, so a directory changed less than this long
// before it was read is not cached at all.
constexpr long long RACY_NANOSECONDS = 1000000000LL;
constexpr int CACHE_SLOTS = 8;

struct CacheSlot {
    std::string dir;
    dev_t dev;
    ino_t ino;
    timespec mtime;
    timespec ctime;
    DosNameTableRef table;
    uint64_t last_use;
};

static std::mutex cache_lock;
static CacheSlot cache[CACHE_SLOTS];
static uint64_t cache_clock;

static long long nanoseconds(const timespec &t)
{
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

static bool slot_matches(const CacheSlot &s, const struct stat &st)
{
    return s.table && s.dev == st.st_dev && s.ino == st.st_ino && same_time(s.mtime, st.st_mtim) &&
           same_time(s.ctime, st.st_ctim);
}

DosNameTableRef dos_names_of_dir(const char *host_dir)
{
    struct stat st;
    if (stat(host_dir, &st) != 0)
        return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(cache_lock);
        for (CacheSlot &s : cache)
            if (s.table && s.dir == host_dir && slot_matches(s, st)) {
                s.last_use = ++cache_clock;
                return s.table;
            }
    }

    UniqueFd fd(open(host_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return nullptr;
    struct stat read_st;
    timespec now;
    if (fstat(fd.get(), &read_st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return nullptr;
    DIR *dir = fdopendir(fd.get());
    if (!dir)
        return nullptr;
    fd.release(); // closedir closes it
    auto t = std::make_shared<DosNameTable>();
    errno = 0;
    while (struct dirent *d = readdir(dir)) {
        size_t length = strlen(d->d_name);
        if (is_dot_entry(d->d_name, length))
            continue;
        add_name(t.get(), d->d_name, length, d->d_type);
    }
    int read_error = errno;
    closedir(dir);
    if (read_error != 0) {
        errno = read_error;
        return nullptr;
    }
    point_into_pool(t.get());
    compute_names(t.get());

    long long changed = std::max(nanoseconds(read_st.st_mtim), nanoseconds(read_st.st_ctim));
    bool trusted = changed < nanoseconds(now) - RACY_NANOSECONDS;
    std::lock_guard<std::mutex> guard(cache_lock);
    CacheSlot *target = nullptr;
    for (CacheSlot &s : cache)
        if (s.table && s.dir == host_dir)
            target = &s;
    if (!trusted) {
        if (target)
            *target = CacheSlot{};
        return t;
    }
    if (!target) {
        target = &cache[0];
        for (CacheSlot &s : cache)
            if (!s.table || s.last_use < target->last_use)
                target = &s;
    }
    target->dir = host_dir;
    target->dev = read_st.st_dev;
    target->ino = read_st.st_ino;
    target->mtime = read_st.st_mtim;
    target->ctime = read_st.st_ctim;
    target->table = t;
    target->last_use = ++cache_clock;
    return t;
}

void dos_names_forget(const char *host_dir)
{
    std::lock_guard<std::mutex> guard(cache_lock);
    for (CacheSlot &s : cache)
        if (s.table && s.dir == host_dir)
            s = CacheSlot{};
}

bool dos_name_of_host(const char *host_dir, const char *host_name, char dos[DOS_NAME_SIZE])
{
    DosNameTableRef t = dos_names_of_dir(host_dir);
    if (!t)
        return false;
    long i = dos_names_find_host(*t, host_name);
    if (i < 0 || t->names[i].dos[0] == 0)
        return false;
    memcpy(dos, t->names[i].dos, DOS_NAME_SIZE);
    return true;
}

bool host_name_of_dos(const char *host_dir, const char *dos_name, std::string *host_name)
{
    DosNameTableRef t = dos_names_of_dir(host_dir);
    if (!t)
        return false;
    long i = dos_names_find_dos(*t, dos_name);
    if (i < 0)
        return false;
    host_name->assign(dos_name_host(*t, i), t->names[i].host_length);
    return true;
}
