// Drive letters on Linux: the drive table (C: the root, D: the home directory,
// E: onwards the removable and manual mount points, then the launch folder), the current drive, one
// current directory per drive, select-disk, get-current-directory and
// change-directory, the floppy probe, and DOS <-> host path conversion through the
// 8.3 name tables.
//
// The process's working directory is always the current directory of the current
// drive, so programs started from here run where the user is.
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "base/unique_fd.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/dos_state_private.h"

// ---- errors ----------------------------------------------------------------------

static char last_error[256];

// Formats into the one fixed buffer that dos_last_error() hands out. Text over 255 characters is
// cut, still terminated. The arguments must not point into that buffer, since it is overwritten
// while they are read.
void dos_set_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(last_error, sizeof last_error, format, ap);
    va_end(ap);
}

// The pointer stays the same for the whole run and its text changes with the next error. Success
// does not clear it, so it means something only right after a call that reported failure.
const char *dos_last_error()
{
    return last_error;
}

// ---- host paths ---------------------------------------------------------------------

std::string normalise_host_path(const std::string &path)
{
    // Works on the text alone, without looking at the disk: "/a//b/../c/" becomes "/a/c". The
    // result starts with a slash and has none at its end except for "/" itself, which the prefix
    // tests and the joins with "/" below rely on. An empty path gives "/".
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." at the top is dropped, so the result cannot climb above "/".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Length of root as a prefix of path, component-wise; -1 when it is not one.
static long prefix_length(const std::string &root, const std::string &path)
{
    // An unmapped letter has an empty root, which must not count as a prefix of everything.
    if (root.empty())
        return -1;
    // The root directory needs its own case: in "/home" the character after the prefix is 'h', not
    // a slash, so the test below would refuse it.
    if (root == "/")
        return 1;
    if (path.compare(0, root.size(), root) != 0)
        return -1;
    // The match must end at a component boundary: "/mnt/usb" is no prefix of "/mnt/usb2", where
    // index 8 holds '2'.
    if (path.size() != root.size() && path[root.size()] != '/')
        return -1;
    return (long)root.size();
}

// Links are followed, and a stat that fails for whatever reason counts as no directory.
static bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the drive table -------------------------------------------------------------------

DriveTable default_drive_table(const char *home, const std::vector<std::string> &mount_points)
{
    DriveTable t{};
    t.count = DOS_DRIVE_COUNT;
    t.host[2] = "/";
    // D: is mapped only for an absolute home that exists and is not the root; otherwise the letter
    // stays empty.
    if (home && *home && home[0] == '/' && is_directory(home) && normalise_host_path(home) != "/") {
        // A home that is a link to "/" would only repeat C:, so the resolved path is tested as
        // well. The table keeps the unresolved spelling; dos_init resolves it.
        char real[PATH_MAX];
        if (realpath(home, real) && strcmp(real, "/") != 0)
            t.host[3] = normalise_host_path(home);
    }
    std::vector<std::string> mounts;
    for (const std::string &m : mount_points)
        if (!m.empty() && m[0] == '/')
            mounts.push_back(normalise_host_path(m));
    // Sorting brings duplicates together for unique, and makes the letters depend on the paths
    // rather than on the order of mounting.
    std::sort(mounts.begin(), mounts.end());
    mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
    int letter = 4; // E:
    for (const std::string &m : mounts) {
        if (letter >= DOS_DRIVE_COUNT)
            break;
        // These already have C: and D:. Skipping them uses up no letter.
        if (m == "/" || m == t.host[3])
            continue;
        t.host[letter++] = m;
    }
    return t;
}

// /proc/self/mounts writes blanks, tabs, newlines and backslashes as \ooo.
static std::string unescape_mount_path(const char *s)
{
    std::string out;
    for (; *s; s++) {
        // The tests run left to right and stop at the terminator, so a backslash near the end of
        // the string reads nothing beyond it. A first digit of at most 3 keeps the value within a
        // byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (s[0] == '\\' && s[1] >= '0' && s[1] <= '3' && s[2] >= '0' && s[2] <= '7' &&
            s[3] >= '0' && s[3] <= '7') {
            out.push_back((char)((s[1] - '0') * 64 + (s[2] - '0') * 8 + (s[3] - '0')));
            // Three here and one from the loop header step over the four characters of the escape.
            s += 3;
        } else {
            out.push_back(*s);
        }
    }
    return out;
}

DriveTable system_drive_table()
{
    std::vector<std::string> parents = {"/media", "/mnt"};
    if (struct passwd *pw = getpwuid(geteuid())) {
        parents.push_back(std::string("/media/") + pw->pw_name);
        parents.push_back(std::string("/run/media/") + pw->pw_name);
    }
    std::vector<std::string> mounts;
    if (FILE *f = fopen("/proc/self/mounts", "re")) {
        char line[4096];
        while (fgets(line, sizeof line, f)) {
            char *save = nullptr;
            // The first field, the mounted device, is skipped; the second is the mount point.
            strtok_r(line, " ", &save);
            char *where = strtok_r(nullptr, " ", &save);
            if (!where)
                continue;
            // Unescaping has to follow the split at blanks, or a mount point with a blank in its
            // name would be cut there.
            std::string path = normalise_host_path(unescape_mount_path(where));
            size_t slash = path.rfind('/');
            std::string parent = slash == 0 ? "/" : path.substr(0, slash);
            // Only direct children of the parents count: "/mnt/usb" does, "/mnt/a/b" does not. The
            // directory test comes last, so unrelated mounts are not touched by a stat.
            if (std::find(parents.begin(), parents.end(), parent) != parents.end() &&
                is_directory(path))
                mounts.push_back(path);
        }
        fclose(f);
    }
    return default_drive_table(getenv("HOME"), mounts);
}

// ---- the state ---------------------------------------------------------------------------

static DosState state;

// The way in for the calls below. dos_init writes the static object directly and sets ready
// itself, so the lazy set-up does not recurse.
DosState &dos_state()
{
    if (!state.ready)
        dos_init(system_drive_table());
    return state;
}

void dos_init(const DriveTable &table)
{
    // Starts from nothing: current directories and a pinned directory from an earlier table are
    // forgotten.
    state = DosState{};
    state.ready = true;
    state.table = table;
    if (state.table.count < 1 || state.table.count > DOS_DRIVE_COUNT)
        state.table.count = DOS_DRIVE_COUNT;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        if (table.host[d].empty())
            continue;
        char real[PATH_MAX];
        // getcwd reports a path without symbolic links, so the roots must be resolved too or the
        // prefix test would miss. A directory that does not resolve keeps its table spelling, and
        // its letter stays mapped.
        state.root[d] = normalise_host_path(
            realpath(table.host[d].c_str(), real) ? std::string(real) : table.host[d]);
        state.cwd[d] = state.root[d];
    }

    // The current drive holds the working directory with its longest root.
    char here[PATH_MAX];
    std::string cwd = getcwd(here, sizeof here) ? normalise_host_path(here) : std::string();
    int best = -1;
    long best_length = -1;
    for (int d = 0; d < state.table.count; d++) {
        long n = cwd.empty() ? -1 : prefix_length(state.root[d], cwd);
        // Strictly greater, so the lowest letter wins between equal roots. In /home/u/docs, C:
        // with "/" scores 1 and D: with "/home/u" scores 7, so D: becomes current.
        if (n > best_length) {
            best = d;
            best_length = n;
        }
    }
    if (best >= 0) {
        state.current = best;
        state.cwd[best] = cwd;
        return;
    }
    // The working directory lies on no drive: start at the root of the first one.
    state.current = 2;
    // A root that cannot be entered is passed over for the next one. The chdir keeps the process's
    // directory and the current drive in step.
    for (int d = 0; d < state.table.count; d++)
        if (!state.root[d].empty() && is_directory(state.root[d])) {
            state.current = d;
            if (chdir(state.root[d].c_str()) != 0)
                continue;
            break;
        }
}

int dos_get_drive()
{
    return dos_state().current;
}

bool dos_drive_mapped(int drive)
{
    DosState &s = dos_state();
    // The range tests must come before the lookup, as they guard the index. Letters at or beyond
    // the table's count are unmapped even when a root is set for them.
    return drive >= 0 && drive < s.table.count && !s.root[drive].empty();
}

// The count comes back whether or not the switch worked, so a caller learns the outcome from
// dos_get_drive().
int dos_set_drive(int drive)
{
    DosState &s = dos_state();
    if (!dos_drive_mapped(drive))
        return s.table.count;
    // The state changes only after a chdir succeeded. If neither the remembered directory nor the
    // root can be entered, the old drive stays current.
    if (chdir(s.cwd[drive].c_str()) == 0) {
        s.current = drive;
    } else if (chdir(s.root[drive].c_str()) == 0) { // its directory went away
        s.cwd[drive] = s.root[drive];
        s.current = drive;
    }
    return s.table.count;
}

int dos_floppy_probe(int drive)
{
    if (!dos_drive_mapped(drive))
        return 1; // bad command: no such drive
    // Opening the directory is the readiness test, so a root that exists but may not be read also
    // answers "not ready".
    DIR *d = opendir(dos_state().root[drive].c_str());
    if (!d)
        return 0x80; // time-out: no disk
    closedir(d);
    return 0;
}

// ---- DOS <-> host ------------------------------------------------------------------------

// The length of the pinned directory's DOS form when dos_path lies in it (a separator or
// the end follows), else 0.
static size_t pinned_prefix(const DosState &s, const char *dos_path)
{
    size_t n = s.pinned_dos.size();
    if (n == 0 || strncasecmp(dos_path, s.pinned_dos.c_str(), n) != 0)
        return 0;
    char next = dos_path[n];
    // The name must end here: with "C:\KELVA" pinned, "C:\KELVA\X" matches but "C:\KELVA2\X" does
    // not.
    return next == 0 || next == '\\' || next == '/' ? n : 0;
}

// Walks the path one component at a time, turning each DOS name into the host name through its
// directory's name table. Outputs are written only on success; on failure the reason is in errno
// and the error text.
bool resolve_dos_path(const char *dos_path, bool allow_new_last, int *drive, std::string *host)
{
    DosState &s = dos_state();
    size_t length = dos_path ? strlen(dos_path) : 0;
    if (length == 0) {
        errno = ENOENT;
        dos_set_error("empty path");
        return false;
    }
    if (length >= (size_t)DOS_PATH_MAX) {
        errno = ENAMETOOLONG;
        dos_set_error("path longer than %d characters", DOS_PATH_MAX - 1);
        return false;
    }
    const char *p = dos_path;
    int d = s.current;
    // Tested before the drive letter, because the pinned form starts with one too. The walk then
    // begins in the bound host directory and looks up none of the pinned components.
    size_t pinned = pinned_prefix(s, dos_path);
    if (pinned > 0) {
        d = s.pinned_drive;
        p += pinned;
    } else if (p[0] != 0 && p[1] == ':') {
        char letter = ascii_upper(p[0]);
        if (letter < 'A' || letter > 'Z') {
            errno = ENOENT;
            dos_set_error("invalid drive in %s", dos_path);
            return false;
        }
        d = letter - 'A';
        p += 2;
    }
    if (!dos_drive_mapped(d)) {
        errno = ENODEV;
        dos_set_error("drive %c: not available", 'A' + d);
        return false;
    }
    // Three starting points: the pinned directory, the drive's root for "D:\X", and that drive's
    // own current directory for "D:X".
    std::string path = pinned > 0                  ? s.pinned_host
                       : (*p == '\\' || *p == '/') ? s.root[d]
                                                   : s.cwd[d];

    while (*p) {
        while (*p == '\\' || *p == '/')
            p++;
        if (!*p)
            break;
        const char *end = p;
        while (*end && *end != '\\' && *end != '/')
            end++;
        std::string component(p, end - p);
        // Trailing separators are looked past, so in "C:\NEW\" the component NEW still counts as
        // the last one.
        const char *rest = end;
        while (*rest == '\\' || *rest == '/')
            rest++;
        bool last = *rest == 0;
        p = end;

        if (component == ".")
            continue;
        if (component == "..") {
            // At the drive's root ".." stays put, so a path on D: cannot lead above the directory
            // mapped there.
            if (path != s.root[d]) {
                size_t slash = path.rfind('/');
                path = slash == 0 ? "/" : path.substr(0, slash);
            }
            continue;
        }
        DosNameTableRef table = dos_names_of_dir(path.c_str());
        long i = table ? dos_names_find_dos(*table, component.c_str()) : -1;
        std::string name;
        if (i >= 0) {
            name.assign(dos_name_host(*table, i), table->names[i].host_length);
        } else if (last && allow_new_last && table) {
            // A new name is taken exactly as typed, case included. Its parent must have a readable
            // name table, so only the last component may be missing.
            name = component;
        } else {
            // Without a table the failure lies with the directory, so errno is left as the table
            // call left it.
            if (table)
                errno = ENOENT;
            dos_set_error("%s not found", dos_path);
            return false;
        }
        path += (path == "/" ? "" : "/") + name;
    }
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        dos_set_error("host path of %s too long", dos_path);
        return false;
    }
    *drive = d;
    *host = path;
    return true;
}

bool dos_to_host(const char *dos_path, std::string *host, bool allow_new_last)
{
    int drive;
    return resolve_dos_path(dos_path, allow_new_last, &drive, host);
}

// The reverse walk: each host component below the drive's root is replaced by its 8.3 name in its
// own parent directory. size counts the terminator, and *dos is written only on success.
bool dos_form_on_drive(int drive, const std::string &host, std::string *dos, size_t size)
{
    DosState &s = dos_state();
    long n = prefix_length(s.root[drive], host);
    if (n < 0) {
        errno = ENOENT;
        return false;
    }
    std::string out;
    out += (char)('A' + drive);
    out += ":\\";
    std::string dir = s.root[drive];
    size_t i = (size_t)n;
    bool first = true;
    while (i < host.size()) {
        while (i < host.size() && host[i] == '/')
            i++;
        if (i >= host.size())
            break;
        size_t j = host.find('/', i);
        if (j == std::string::npos)
            j = host.size();
        std::string name = host.substr(i, j - i);
        char dos_name[DOS_NAME_SIZE];
        if (!dos_name_of_host(dir.c_str(), name.c_str(), dos_name)) {
            if (errno == 0)
                errno = ENOENT;
            return false;
        }
        // "C:\" already ends in a backslash, so the first component goes without one.
        if (!first)
            out += '\\';
        out += dos_name;
        first = false;
        dir += (dir == "/" ? "" : "/") + name;
        i = j;
    }
    if (out.size() + 1 > size) {
        errno = ERANGE;
        return false;
    }
    *dos = out;
    return true;
}

bool host_to_dos(const char *host_path, std::string *dos)
{
    DosState &s = dos_state();
    if (!host_path || host_path[0] != '/') {
        errno = EINVAL;
        return false;
    }
    // Only the text is tidied; links are not resolved, so the path is matched as it is spelled.
    std::string path = normalise_host_path(host_path);
    int best = -1;
    long best_length = -1;
    for (int d = 0; d < s.table.count; d++) {
        long n = prefix_length(s.root[d], path);
        // The longest root wins, as in dos_init: with D: on /home/u, a file there is named on D:
        // and not through C:.
        if (n > best_length) {
            best = d;
            best_length = n;
        }
    }
    if (best < 0) {
        errno = ENOENT;
        return false;
    }
    return dos_form_on_drive(best, path, dos, DOS_PATH_MAX);
}

// ---- current directory -----------------------------------------------------------------

int dos_pin_current_dir()
{
    DosState &s = dos_state();
    // Cleared first, so a failure below leaves nothing pinned.
    s.pinned_dos.clear();
    s.pinned_form.clear();
    std::string dos;
    if (!dos_form_on_drive(s.current, s.cwd[s.current], &dos, DOS_PATH_MAX))
        return -1;
    for (char &c : dos)
        c = ascii_upper(c);
    s.pinned_form = dos;
    // The form is kept for dos_pinned_dir, but pinned_dos stays empty, which turns the prefix
    // match off and lets the path resolve by drive as usual.
    if (dos.size() <= 3)
        return 0; // "C:\": a root is reached without any name table
    s.pinned_dos = dos;
    s.pinned_host = s.cwd[s.current];
    s.pinned_drive = s.current;
    return 0;
}

int dos_pinned_dir(char *buf, size_t size)
{
    const DosState &s = dos_state();
    if (s.pinned_form.empty() || s.pinned_form.size() + 1 > size)
        return -1;
    memcpy(buf, s.pinned_form.c_str(), s.pinned_form.size() + 1);
    return 0;
}

// Why a launch folder cannot be used, from the errno of the call that refused it.
static void launch_folder_error(int error)
{
    switch (error) {
    case ENOENT:
        dos_set_error("it is gone");
        break;
    case EACCES:
    case EPERM:
        dos_set_error("it cannot be read");
        break;
    case ENAMETOOLONG:
        dos_set_error("its path is too long");
        break;
    case ENOTDIR:
        dos_set_error("it is not a folder");
        break;
    default:
        dos_set_error("%s", strerror(error));
    }
}

int dos_enter_launch_folder(const char *host_path)
{
    DosState &s = dos_state();
    char real[PATH_MAX];
    if (!host_path || host_path[0] != '/') {
        dos_set_error("its path is not known");
        return -1;
    }
    // The roots and current directories hold resolved paths, so the folder must be resolved before
    // it is compared with them. No state changes until the checks and the chdir have passed.
    if (!realpath(host_path, real)) {
        launch_folder_error(errno);
        return -1;
    }
    if (!is_directory(real)) {
        launch_folder_error(ENOTDIR);
        return -1;
    }
    // A folder whose names cannot be read would only show an empty drive.
    UniqueFd readable(open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid()) {
        launch_folder_error(errno);
        return -1;
    }
    std::string folder = normalise_host_path(real);
    if (folder == s.cwd[s.current])
        return s.current;
    // Only an exact root counts. A folder somewhere below D:'s root is not opened on D: but gets a
    // letter of its own.
    for (int d = 0; d < s.table.count; d++)
        if (s.root[d] == folder) {
            if (chdir(folder.c_str()) != 0) {
                launch_folder_error(errno);
                return -1;
            }
            s.cwd[d] = folder;
            s.current = d;
            return d;
        }
    int letter = 4; // E:, or the letter after the last mapped one
    // Ends one past the highest mapped letter and leaves gaps alone: with E: (4) and G: (6)
    // mapped, letter becomes 7, H:, and F: stays empty.
    for (int d = letter; d < DOS_DRIVE_COUNT; d++)
        if (!s.root[d].empty())
            letter = d + 1;
    if (letter >= s.table.count) {
        dos_set_error("no drive letter is left for it");
        return -1;
    }
    // Done before the tables are touched, so a folder that cannot be entered leaves no half-made
    // drive behind.
    if (chdir(folder.c_str()) != 0) {
        launch_folder_error(errno);
        return -1;
    }
    s.table.host[letter] = folder;
    s.root[letter] = folder;
    s.cwd[letter] = folder;
    s.current = letter;
    return letter;
}

int dos_get_cwd(char *buf, size_t size)
{
    DosState &s = dos_state();
    std::string dos;
    // In the pinned directory the bound form is given back without asking the name tables, so it
    // stays the same even if the directory's alias has changed since.
    if (!s.pinned_dos.empty() && s.current == s.pinned_drive && s.cwd[s.current] == s.pinned_host) {
        dos = s.pinned_dos;
        if (dos.size() + 1 > size) {
            dos_set_error("current directory has no DOS form that fits %zu bytes", size);
            return -1;
        }
    } else if (!dos_form_on_drive(s.current, s.cwd[s.current], &dos, size)) {
        dos_set_error("current directory has no DOS form that fits %zu bytes", size);
        return -1;
    }
    memcpy(buf, dos.c_str(), dos.size() + 1);
    return 0;
}

int dos_chdir(const char *dos_path)
{
    DosState &s = dos_state();
    int drive;
    std::string host;
    // New names are not allowed here: each component must exist.
    if (!resolve_dos_path(dos_path, false, &drive, &host))
        return -1;
    if (!is_directory(host)) {
        errno = ENOTDIR;
        dos_set_error("%s is not a directory", dos_path);
        return -1;
    }
    // Like DOS, a path on another drive changes that drive's directory only.
    if (drive == s.current && chdir(host.c_str()) != 0) {
        dos_set_error("cannot enter %s: %s", dos_path, strerror(errno));
        return -1;
    }
    // For another drive this is only remembered; dos_set_drive enters it later, and falls back to
    // the root if it has gone by then.
    s.cwd[drive] = host;
    return 0;
}
