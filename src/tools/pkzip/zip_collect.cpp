// Collecting inputs for pkzip: list files, wildcards, names, walks. See zip_collect.h.
#include "tools/pkzip/zip_collect.h"

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "tools/common/args_common.h"
#include "tools/common/listfile_read.h"
#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/path_split.h"
#include "tools/pkzip/zip_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>

namespace
{

// Turns names, wildcards, list files and directories into ZipInput records, handing each new
// record to the sink, if one is set, as soon as it is made. collect_inputs passes names to
// collect_name, which finds them on the host or through the DOS name tables and sends them on to
// add_file or walk; both end in add_input, where the records are appended. One Collector goes
// through all of these, carrying the options, the output, the member names taken and the status.
// An entry that cannot be taken is reported and turns the status into a warning while collecting
// goes on, but an unreadable list file stops it.
struct Collector {
    const CollectOptions *options;
    std::deque<ZipInput> *out;
    const InputSink *each;
    std::unordered_map<std::string, size_t> by_member; // member name -> index in out
    int status;
    std::set<std::pair<dev_t, ino_t>> walked; // every directory walked so far
};

// Merges the warning into the status instead of returning it, so callers can leave out one entry
// and carry on with the next.
void warn(Collector *c)
{
    c->status = exit_worse(c->status, TOOL_EXIT_WARNING);
}

// Drops an empty or "." directory, so paths read "a.txt" and not "./a.txt", and adds no second
// slash after a root: "/" and "etc" give "/etc".
std::string join(const std::string &dir, const std::string &name)
{
    if (dir.empty() || dir == ".")
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool excluded(Collector *c, const char *dos_name)
{
    for (const std::string &pattern : c->options->excludes) {
        if (dos_wildcard_match(pattern.c_str(), dos_name))
            return true;
    }
    return false;
}

// An input for host_path under member; st null for a regular file not looked at.
ZipInput input_of(const std::string &host_path, const std::string &member, const struct stat *st)
{
    ZipInput in;
    in.host_path = host_path;
    in.member = member;
    in.is_dir = st && S_ISDIR(st->st_mode);
    in.is_link = false;
    in.stated = st != nullptr;
    in.size = st && !in.is_dir ? uint64_t(st->st_size) : 0;
    in.mtime = st ? int64_t(st->st_mtime) : 0;
    in.mode = st ? uint32_t(st->st_mode) : 0;
    in.name_at = 0;
    in.follow = false;
    return in;
}

// Adds an input unless its member name is taken.
void add_input(Collector *c, ZipInput in)
{
    if (in.member.empty() || in.member == "/")
        return;
    auto found = c->by_member.find(in.member);
    if (found != c->by_member.end()) {
        if ((*c->out)[found->second].host_path != in.host_path) {
            report_name(
                in.host_path, "same name in the archive as %s, left out",
                shown_name_cut((*c->out)[found->second].host_path, MESSAGE_NAME_MAX).c_str());
            warn(c);
        }
        return;
    }
    // Kept for later, the inputs would hold every directory open: past the bound their
    // files are opened by path.
    if (!*c->each && in.dir && walk_dirs_open() > walk_dirs_max()) {
        in.dir.reset();
        in.name_at = 0;
    }
    c->by_member.emplace(in.member, c->out->size());
    c->out->push_back(std::move(in));
    if (*c->each)
        (*c->each)(c->out->back());
}

// Where a regular file was found: in the directory dir holds open (its name from
// name_at in the path), or named by the user (dir null); id is its device and inode
// as far as they are known without looking at it.
struct FileAt {
    const WalkDirRef *dir;
    uint32_t name_at;
    bool follow;
    dev_t dev;
    ino_t ino;
};

// A regular file met or named: checks and adds it; st null when it was not looked at.
void add_file(Collector *c, const std::string &host_path, const std::string &member,
              const struct stat *st, const FileAt &at, const char *dos_name)
{
    const CollectOptions &o = *c->options;
    dev_t dev = st ? st->st_dev : at.dev;
    ino_t ino = st ? st->st_ino : at.ino;
    if (o.have_archive && dev == o.archive_dev && ino == o.archive_ino)
        return; // the archive never goes into itself
    if (dos_name && excluded(c, dos_name))
        return;
    ZipInput in = input_of(host_path, member, st);
    if (at.dir)
        in.dir = *at.dir;
    in.name_at = at.name_at;
    in.follow = at.follow;
    add_input(c, std::move(in));
}

// A symbolic link met in a walk: stored as a link, with its target as read now.
void add_link(Collector *c, int dir_fd, const char *name, const std::string &host_path,
              const std::string &member, const struct stat &st, const char *dos_name)
{
    if (dos_name && excluded(c, dos_name))
        return;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
    ssize_t n;
    for (;;) {
        n = readlinkat(dir_fd, name, &target[0], target.size());
        if (n < 0 || size_t(n) < target.size())
            break;
        target.resize(target.size() * 2); // grown since lstat
    }
    if (n < 0) {
        report_errno(host_path.c_str(), errno);
        warn(c);
        return;
    }
    target.resize(size_t(n));
    ZipInput in = input_of(host_path, member, &st);
    in.is_link = true;
    in.link_target = std::move(target);
    in.size = in.link_target.size();
    add_input(c, std::move(in));
}

// The DOS name of a host entry, for the exclusion test; empty when it has none.
std::string dos_name_for(const std::string &host_path)
{
    // Names are looked up within their directory, so the path is split first: "a.txt" is sought in
    // ".", "/a.txt" in "/", and "docs/a.txt" in "docs".
    size_t slash = host_path.rfind('/');
    std::string dir = slash == std::string::npos ? "."
                      : slash == 0               ? "/"
                                                 : host_path.substr(0, slash);
    char dos[DOS_NAME_SIZE] = "";
    if (!dos_name_of_host(dir.c_str(), base_name(host_path).c_str(), dos))
        return "";
    return dos;
}

// Opens a directory to walk, name relative to at; a link is followed only when the user
// named it.
UniqueFd open_dir(int at, const char *name, bool follow)
{
    return UniqueFd(
        openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
}

void walk(Collector *c, const WalkDirRef &dir, dev_t dev, const std::string &host_dir,
          const std::string &member_dir, const char *pattern);

// A directory met in a walk (name in the directory open as at): its entry with -p, then
// what it holds unless it was walked already.
void walk_below(Collector *c, int at, const char *name, const std::string &host_dir,
                const std::string &member_dir, const char *pattern)
{
    bool keep = c->options->keep_paths;
    UniqueFd fd = open_dir(at, name, false);
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        int err = errno;
        // One that cannot be read is still stored when it can be looked at.
        if (keep && fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            add_input(c, input_of(host_dir, member_dir, &st));
        if (err == ELOOP)
            report_name(host_dir, "%s", input_fault_text(InputFault{0, S_IFLNK}).c_str());
        else
            report_errno(host_dir.c_str(), err);
        warn(c);
        return;
    }
    if (keep)
        add_input(c, input_of(host_dir, member_dir, &st));
    if (!c->walked.emplace(st.st_dev, st.st_ino).second)
        return; // walked already (a bind mount)
    walk(c, std::make_shared<const WalkDir>(std::move(fd)), st.st_dev, host_dir, member_dir,
         pattern);
}

// Walks the directory open as dir (at host_dir, on device dev): files whose DOS name
// matches pattern (all when null), and with -r every directory below.
void walk(Collector *c, const WalkDirRef &dir, dev_t dev, const std::string &host_dir,
          const std::string &member_dir, const char *pattern)
{
    const int fd = dir->fd.get();
    DirEntries entries;
    if (!dir_read_entries(fd, &entries)) {
        report_errno(host_dir.c_str(), errno);
        warn(c);
        return;
    }
    // The 8.3 names only where a wildcard or -x looks at them.
    DosNameTableRef table;
    if (pattern || !c->options->excludes.empty()) {
        std::vector<std::string> names;
        names.reserve(entries.list.size());
        for (const DirEntry &e : entries.list)
            names.emplace_back(entries.name(e), e.length);
        table = dos_names_of_list(names);
    }
    const CollectOptions &o = *c->options;
    for (const DirEntry &e : entries.list) {
        const char *name = entries.name(e);
        const char *dos = nullptr;
        if (table) {
            long i = dos_names_find_host(*table, name);
            dos = i >= 0 ? table->names[size_t(i)].dos : "";
        }
        bool chosen = !pattern || dos_wildcard_match(pattern, dos);
        std::string path = join(host_dir, name);
        unsigned char type = e.type;
        struct stat st;
        bool stated = false;
        // The type is all a file to be read needs (opening it tells the rest); links,
        // files whose time -u compares and entries of no known type are looked at.
        if (type == DT_UNKNOWN ||
            (chosen && (type == DT_LNK || (type == DT_REG && o.need_times)))) {
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (chosen) { // gone since the directory was read
                    report_errno(path.c_str(), errno);
                    warn(c);
                }
                continue;
            }
            stated = true;
            type = IFTODT(st.st_mode);
        }
        if (type == DT_DIR) {
            if (o.recurse)
                walk_below(c, fd, name, path, member_dir + name + "/", pattern);
            continue;
        }
        if (!chosen)
            continue;
        std::string member = o.keep_paths ? member_dir + name : name;
        if (type == DT_LNK) {
            add_link(c, fd, name, path, member, st, dos);
        } else if (type == DT_REG) {
            FileAt at{&dir, uint32_t(path.size() - e.length), false, dev, e.ino};
            add_file(c, path, member, stated ? &st : nullptr, at, dos);
        } else {
            report_name(path, "not a regular file, left out");
            warn(c);
        }
    }
}

// Walks a directory named by the user (links followed), or one a wildcard's path names.
void walk_named(Collector *c, const std::string &host_dir, const std::string &member_dir,
                const char *pattern)
{
    UniqueFd fd = open_dir(AT_FDCWD, host_dir.c_str(), true);
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        report_errno(host_dir.c_str(), errno);
        warn(c);
        return;
    }
    if (!c->walked.emplace(st.st_dev, st.st_ino).second)
        return; // walked already (named twice)
    walk(c, std::make_shared<const WalkDir>(std::move(fd)), st.st_dev, host_dir, member_dir,
         pattern);
}

// Resolves a DOS path ("SUB\NOTES.TXT", "MYLONG~1.TXT") component by component through
// the name tables; false when a component is no DOS name of anything.
bool resolve_dos_path(const std::string &dos_path, std::string *host)
{
    // Each part is looked up in the directory reached so far. For "SUB\MYLONG~1.TXT", SUB is
    // sought in "." and gives, say, "sub"; the second part is then sought in "sub", and the result
    // is "sub/" plus the long name.
    PathParts split = path_split(dos_path, PathSeparators::slash_or_backslash);
    std::string dir = split.absolute ? "/" : ".";
    std::string result = split.absolute ? "/" : "";
    for (const std::string &part : split.parts) {
        std::string name;
        // ".." is taken as it stands, without a lookup in the name table.
        if (part == "..")
            name = part;
        else if (!host_name_of_dos(dir.c_str(), part.c_str(), &name))
            return false;
        result = join(result, name);
        dir = result;
    }
    // A relative path with no parts names nothing; an absolute one without parts is the root and
    // succeeds.
    if (result.empty())
        return false;
    *host = result;
    return true;
}

// One name from a list file (from_list) or the command line.
void collect_name(Collector *c, const std::string &name, bool from_list)
{
    std::string host;
    struct stat st;
    bool found = false;
    if (from_list) {
        found = resolve_dos_path(name, &host) && stat(host.c_str(), &st) == 0;
        if (!found) {
            host = name;
            found = stat(host.c_str(), &st) == 0;
        }
    } else {
        host = name;
        found = stat(host.c_str(), &st) == 0;
        if (!found && !args_has_wildcard(name.c_str()))
            found = resolve_dos_path(name, &host) && stat(host.c_str(), &st) == 0;
    }
    if (found) {
        std::string member = c->options->keep_paths ? member_path_name(host) : base_name(host);
        if (S_ISDIR(st.st_mode)) {
            if (!c->options->recurse) {
                report_name(host, "is a directory (use -r to add what it holds)");
                warn(c);
                return;
            }
            if (c->options->keep_paths && !member.empty())
                add_input(c, input_of(host, member + "/", &st));
            walk_named(c, host, member.empty() || !c->options->keep_paths ? "" : member + "/",
                       nullptr);
        } else if (S_ISREG(st.st_mode)) {
            std::string dos = c->options->excludes.empty() ? "" : dos_name_for(host);
            // A link the user named is followed; a file named as itself is read as itself.
            struct stat own;
            FileAt at{nullptr, 0, lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode), 0, 0};
            add_file(c, host, member, &st, at, dos.empty() ? nullptr : dos.c_str());
        } else {
            report_name(host, "not a regular file, left out");
            warn(c);
        }
        return;
    }
    if (args_has_wildcard(name.c_str())) {
        std::string path = name;
        if (from_list) {
            for (char &ch : path) {
                if (ch == '\\')
                    ch = '/';
            }
        }
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
        std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string host_dir = dir;
        if (dir != "." && stat(dir.c_str(), &st) != 0 && !resolve_dos_path(dir, &host_dir)) {
            report_name(dir, "no such directory");
            warn(c);
            return;
        }
        size_t before = c->out->size();
        std::string member_dir = host_dir == "." ? "" : member_path_name(host_dir) + "/";
        if (member_dir == "/")
            member_dir.clear();
        walk_named(c, host_dir, member_dir, pattern.c_str());
        if (c->out->size() == before) {
            report_name(name, "no file matches");
            warn(c);
        }
        return;
    }
    report_name(name, "no such file");
    warn(c);
}

} // namespace

// Keeps member names relative. The leading slash goes and ".." parts are dropped, not resolved:
// "/etc/hosts" becomes "etc/hosts", "../docs/a.txt" becomes "docs/a.txt", and "a/../b" becomes
// "a/b".
std::string member_path_name(const std::string &path)
{
    std::string out;
    for (const std::string &part : path_split(path).parts) {
        if (part != "..")
            out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

int collect_inputs(const std::vector<std::string> &specs, const CollectOptions &options,
                   std::deque<ZipInput> *out, const InputSink &each)
{
    Collector c;
    c.options = &options;
    c.out = out;
    c.each = &each;
    c.status = TOOL_EXIT_OK;
    for (size_t i = 0; i < out->size(); i++)
        c.by_member.emplace((*out)[i].member, i);

    if (specs.empty() && options.recurse)
        walk_named(&c, ".", "", nullptr);
    for (const std::string &item : specs) {
        if (item.size() > 1 && item[0] == '@') {
            std::vector<std::string> names;
            if (!listfile_read_named(item.substr(1), &names)) {
                report_errno(item.c_str() + 1, errno);
                return TOOL_EXIT_NOT_FOUND;
            }
            for (const std::string &name : names)
                collect_name(&c, name, true);
        } else {
            collect_name(&c, item, false);
        }
    }
    return c.status;
}
