// Collecting inputs for pkzip: list files, wildcards, names, walks. See zip_collect.h.
#include "tools/pkzip/zip_collect.h"

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "tools/common/args_common.h"
#include "tools/common/listfile_read.h"
#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/path_split.h"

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

// Adds an input unless its member name is taken; link_target is the data of a link.
void add_input(Collector *c, const std::string &host_path, const std::string &member,
               const struct stat &st, const std::string *link_target = nullptr)
{
    if (member.empty() || member == "/")
        return;
    // The first input to claim a member name keeps it. The same host path again is passed over
    // silently; another one is reported, as when A/README and B/README both become README because
    // paths are not kept.
    auto found = c->by_member.find(member);
    if (found != c->by_member.end()) {
        if ((*c->out)[found->second].host_path != host_path) {
            report_name(
                host_path, "same name in the archive as %s, left out",
                shown_name_cut((*c->out)[found->second].host_path, MESSAGE_NAME_MAX).c_str());
            warn(c);
        }
        return;
    }
    ZipInput in;
    in.host_path = host_path;
    in.member = member;
    in.is_dir = S_ISDIR(st.st_mode);
    in.is_link = false;
    in.size = in.is_dir ? 0 : uint64_t(st.st_size);
    in.mtime = int64_t(st.st_mtime);
    in.mode = uint32_t(st.st_mode);
    // For a link the data is the target text, so its length replaces the size that lstat gave.
    if (link_target) {
        in.is_link = true;
        in.link_target = *link_target;
        in.size = link_target->size();
    }
    // The index is the size before the push, so this must come before push_back.
    c->by_member.emplace(member, c->out->size());
    c->out->push_back(std::move(in));
    // push_back on a deque leaves references to its elements valid, so the record given to the
    // sink stays in place while more are added.
    if (*c->each)
        (*c->each)(c->out->back());
}

// A regular file met or named: checks and adds it.
void add_file(Collector *c, const std::string &host_path, const std::string &member,
              const struct stat &st, const char *dos_name)
{
    const CollectOptions &o = *c->options;
    // Device and inode are compared, not names, so the archive is recognised under another path or
    // hard link as well.
    if (o.have_archive && st.st_dev == o.archive_dev && st.st_ino == o.archive_ino)
        return; // the archive never goes into itself
    std::string base = base_name(host_path);
    // The temporary name is the prefix plus six characters: for MYFILES.zip the prefix
    // ".MYFILES.zip." has 13, so a base name of 19 that starts with it is skipped.
    if (!o.temp_prefix.empty() && base.size() == o.temp_prefix.size() + 6 &&
        base.compare(0, o.temp_prefix.size(), o.temp_prefix) == 0)
        return; // nor a half-written copy of it
    if (dos_name && excluded(c, dos_name))
        return;
    // Unreadable files are reported now, before anything is written.
    if (faccessat(AT_FDCWD, host_path.c_str(), R_OK, AT_EACCESS) != 0) {
        report_errno(host_path.c_str(), errno);
        warn(c);
        return;
    }
    add_input(c, host_path, member, st);
}

// A symbolic link met in a walk: stored as a link, with its target as read now.
void add_link(Collector *c, const std::string &host_path, const std::string &member,
              const struct stat &st, const char *dos_name)
{
    if (dos_name && excluded(c, dos_name))
        return;
    // readlink cuts a long target without saying so, and a full buffer is the only sign of it. The
    // extra byte makes an exact fit distinguishable: a target of 5 gets a buffer of 6, and a
    // result of 5 is known to be whole.
    std::string target(size_t(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
    ssize_t n;
    for (;;) {
        n = readlink(host_path.c_str(), &target[0], target.size());
        if (n < 0 || size_t(n) < target.size())
            break;
        target.resize(target.size() * 2); // grown since lstat
    }
    if (n < 0) {
        report_errno(host_path.c_str(), errno);
        warn(c);
        return;
    }
    // readlink writes no ending NUL; the string is cut to the bytes it returned.
    target.resize(size_t(n));
    add_input(c, host_path, member, st, &target);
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

// Walks host_dir: files whose DOS name matches pattern (all when null), and with -r
// every directory below.
void walk(Collector *c, const std::string &host_dir, const std::string &member_dir,
          const char *pattern)
{
    // stat follows links, so a directory named through a symbolic link is walked; links met inside
    // a walk are not followed.
    struct stat dst;
    if (stat(host_dir.c_str(), &dst) != 0) {
        report_errno(host_dir.c_str(), errno);
        warn(c);
        return;
    }
    if (!c->walked.emplace(dst.st_dev, dst.st_ino).second)
        return; // walked already (a bind mount, or named twice)
    DosNameTableRef table = dos_names_of_dir(host_dir.c_str());
    if (!table) {
        report_errno(host_dir.c_str(), errno);
        warn(c);
        return;
    }
    for (size_t i = 0; i < table->names.size(); i++) {
        std::string host = dos_name_host(*table, i);
        const char *dos = table->names[i].dos;
        std::string path = join(host_dir, host);
        // member_dir is empty or ends in a slash, so plain joining is enough. Without keep_paths
        // the bare name is used at every depth, and add_input settles the clashes.
        std::string member = c->options->keep_paths ? member_dir + host : host;
        struct stat st;
        // lstat and not stat: a link must be seen as a link, to be stored as one and not entered,
        // even when it points to a directory.
        if (lstat(path.c_str(), &st) != 0) {
            // Gone since the directory was read.
            if (!pattern || dos_wildcard_match(pattern, dos)) {
                report_errno(path.c_str(), errno);
                warn(c);
            }
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!pattern || dos_wildcard_match(pattern, dos))
                add_link(c, path, member, st, dos);
            continue;
        }
        // Neither the pattern nor the excludes are tested against a directory's own name; they
        // apply to the files and links found below it.
        if (S_ISDIR(st.st_mode)) {
            if (!c->options->recurse)
                continue;
            // The directory's own entry goes in ahead of what it holds, its trailing slash marking
            // it as a directory.
            if (c->options->keep_paths)
                add_input(c, path, member + "/", st);
            walk(c, path, member_dir + host + "/", pattern);
        } else if (!pattern || dos_wildcard_match(pattern, dos)) {
            if (S_ISREG(st.st_mode)) {
                add_file(c, path, member, st, dos);
            } else {
                report_name(path, "not a regular file, left out");
                warn(c);
            }
        }
    }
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
    // Lists hold DOS names, so there the DOS reading is tried first and the host name second. On
    // the command line the host name comes first, so a file whose real name contains * is found as
    // itself before the name is taken for a pattern.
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
    // The status comes from stat, so a link named outright is added as the file or directory it
    // points to, unlike a link met in a walk.
    if (found) {
        std::string member = c->options->keep_paths ? member_path_name(host) : base_name(host);
        if (S_ISDIR(st.st_mode)) {
            if (!c->options->recurse) {
                report_name(host, "is a directory (use -r to add what it holds)");
                warn(c);
                return;
            }
            if (c->options->keep_paths && !member.empty())
                add_input(c, host, member + "/", st);
            // An empty member, as for "..", puts the directory's contents at the top of the
            // archive with no entry for the directory itself.
            walk(c, host, member.empty() || !c->options->keep_paths ? "" : member + "/", nullptr);
        } else if (S_ISREG(st.st_mode)) {
            // The DOS name serves only the exclude test, so the lookup is spared when there are no
            // patterns; a null name makes add_file skip that test.
            std::string dos = c->options->excludes.empty() ? "" : dos_name_for(host);
            add_file(c, host, member, st, dos.empty() ? nullptr : dos.c_str());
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
        // The directory is tried as a host path first, in which case host_dir keeps it unchanged,
        // and only then part by part as a DOS path.
        if (dir != "." && stat(dir.c_str(), &st) != 0 && !resolve_dos_path(dir, &host_dir)) {
            report_name(dir, "no such directory");
            warn(c);
            return;
        }
        // walk returns nothing, so growth of the output is what shows that it added something.
        size_t before = c->out->size();
        std::string member_dir = host_dir == "." ? "" : member_path_name(host_dir) + "/";
        // The root or ".." leaves no member path, only the added slash, which would otherwise
        // begin every member name.
        if (member_dir == "/")
            member_dir.clear();
        walk(c, host_dir, member_dir, pattern.c_str());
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
    // Inputs already in the output count as taken, so a caller may pass a deque that is partly
    // filled.
    for (size_t i = 0; i < out->size(); i++)
        c.by_member.emplace((*out)[i].member, i);

    if (specs.empty() && options.recurse)
        walk(&c, ".", "", nullptr);
    for (const std::string &item : specs) {
        // A lone "@" is treated as an ordinary name. Names read from a list go straight to
        // collect_name, so an "@" inside a list does not open another one.
        if (item.size() > 1 && item[0] == '@') {
            std::vector<std::string> names;
            if (!listfile_read_named(item.substr(1), &names)) {
                report_errno(item.c_str() + 1, errno);
                // Inputs from earlier specs stay in the output and have already reached the sink;
                // pkzip_run sees this code and returns without finishing the archive.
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
