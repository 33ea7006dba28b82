// Collecting the files pkzip is to add: from list files, DOS wildcards, host names and
// directory walks, with exclusions, into one list of inputs in archive order.
//
// Names are resolved the way the user sees them:
//  - a line of a list file ("@kvtemp.$$$") is a DOS name (or DOS path) looked up through
//    the 8.3 name table of its directory, so "MYLONG~1.TXT" finds "my long notes.txt";
//    a line that is no DOS name of anything is tried as a host name;
//  - a name typed on a shell is a host name first, then a DOS name;
//  - a name with '*' or '?' is a DOS wildcard matched against the DOS names of its
//    directory (and, with -r, of every directory below it);
//  - with -r, a directory is walked whole; with -r and no name at all, the current
//    directory is ("*.*").
// -x patterns are DOS wildcards over each file's DOS name. The archive itself is never
// an input (its temporary file, which a walk may meet too, is left out by the writer). Each stored
// name is the real host name: with -p the relative path ('/' separated, no leading '/', no "." or
// ".." parts), without -p the bare file name. Problems with single files (gone, not a regular file)
// are reported on standard error and the file left out; a file that cannot be read is reported when
// it is opened. A walk reads each directory once, taking the entries' types from getdents, and
// looks at no regular file (opening it tells its size and times) unless -u needs its time
// first, nor at an entry whose type getdents gives; the DOS names of a directory
// (its 8.3 name table) are worked out only when a wildcard or -x needs them. Directories are opened
// without following links, and the files found are opened relative to their directory's descriptor.
// A symbolic link met while walking a directory is stored as a link (its target as the
// member's data, S_IFLNK in its mode), never followed: a walk stays inside the tree it
// was given and visits each directory once (device and inode of every one walked),
// whatever links or bind mounts the tree holds. A link named on the command line or in
// a list file is what the user chose: it is followed.
#pragma once

#include <sys/types.h>

#include "tools/pkzip/zip_dir.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ZipInput {
    std::string host_path; // where to read it (and its name in messages)
    std::string member;    // the name in the archive; directories end in '/'
    bool is_dir;
    bool is_link; // a symbolic link met in a walk: link_target is its data
    std::string link_target;
    // A regular file met in a walk is not looked at before it is opened: then stated is
    // false and size, mtime and mode are 0 (whoever opens it learns them). Directories,
    // links, files named by the user and files whose time -u needs are stated.
    bool stated;
    uint64_t size;
    int64_t mtime; // seconds since 1970
    uint32_t mode; // st_mode (type and permission bits)
    // A regular file is opened as host_path.c_str() + name_at relative to dir when the
    // walk holds its directory open, else as host_path; follow when it is a link the user
    // named (a file met in a walk, or named as itself, is never read through a link).
    WalkDirRef dir;
    uint32_t name_at;
    bool follow;
};

struct CollectOptions {
    bool recurse;                      // -r
    bool keep_paths;                   // -p
    bool need_times;                   // -u: the time of each file is wanted before it is read
    std::vector<std::string> excludes; // -x patterns
    bool have_archive;                 // the archive exists: skip the file with this identity
    dev_t archive_dev;
    ino_t archive_ino;
};

// Called with each input as soon as it is final, in archive order: an input once
// passed stays in place in the deque and is never changed or taken back, except that
// the sink may take its directory (dir), which the collector does not use again.
using InputSink = std::function<void(ZipInput &)>;

// Appends the inputs named by specs (in order) to *out, passing each to each (when
// given) as it is appended, so that work on the first files can start while the
// directories are still walked. Without a sink, the inputs keep their directories open
// only while walk_dirs_max() allows; the files of the others are opened by path.
// Returns TOOL_EXIT_OK, or TOOL_EXIT_WARNING when something named or met was left out
// (reported), or TOOL_EXIT_NOT_FOUND when a list file could not be read (the inputs
// appended before it stay in *out).
int collect_inputs(const std::vector<std::string> &specs, const CollectOptions &options,
                   std::deque<ZipInput> *out, const InputSink &each = nullptr);

// The member name for a relative or absolute host path under -p: separators
// normalised, leading '/', "." and ".." parts dropped.
std::string member_path_name(const std::string &path);
