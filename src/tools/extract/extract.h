// Safe extraction of archive members into the current directory, shared by
// pkunzip.exe (-e, -d, -t) and the self-extractor that zip2exe.exe writes.
//
// Nothing is ever written outside the directory the run started in: member names
// are checked (no absolute names, drive letters or ".." components),
// and every path is walked one component at a time with O_NOFOLLOW from a handle on
// that directory, so a symbolic link, whether the archive made it or it was there
// before, is never passed through. A symbolic link member is made only when its
// target, resolved against the real directories and links on the disk, stays inside,
// and every link the run made is resolved again once all are made. An existing file
// is replaced only with -o or when the user says so on a terminal; the replacement is
// written beside it and renamed over it, so a failed member leaves the old file as it
// was. Modes and times go only on what the run itself created.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <sys/types.h>
#include <vector>

#include "base/unique_fd.h"
#include "tools/reader/zipread.h"

// ---- member names ----------------------------------------------------------

// A member name checked and split into the directories to walk and the last name.
struct ExtractPath {
    std::vector<std::string> dirs; // empty without -d
    std::string leaf;              // empty for a directory member
};

// false, with the reason in *why, for a name that could reach outside the current
// directory: absolute, "..", a drive letter, a NUL byte, an empty name. A backslash is
// an ordinary character here (the reader has made '/' of those that separate), and
// other control and format characters are written as they are (and shown escaped). A directory
// member (is_dir) gives only dirs and an empty leaf; keep_dirs false keeps only the last component
// (so a directory member gives nothing).
bool extract_split_name(std::string_view name, bool is_dir, bool keep_dirs, ExtractPath *out,
                        std::string *why);
// The same rule over a view, without copies: *parts gets the components (views into name:
// the directories, then the last name unless is_dir).
bool extract_name_parts(std::string_view name, bool is_dir, std::vector<std::string_view> *parts,
                        std::string *why);

// true when a symbolic link's target, read from a link stored at depth link_depth
// (the number of directories above it inside the extraction directory), stays inside.
bool extract_link_target_ok(const std::string &target, size_t link_depth);

// ---- a run over the members --------------------------------------------------

enum class OverwriteMode {
    ask,  // ask on the terminal (yes, no, all, rename)
    all,  // -o, or "all" answered
    skip, // no terminal: skip existing files and say so
};

// How a member ended, worst last; the run keeps the worst.
enum class ExtractOutcome {
    done,
    declined, // the user answered "no"
    skipped,  // existed, no terminal and no -o
    refused,  // an unsafe name or a path through a symbolic link
    bad,      // CRC error, corrupt, truncated, unsupported, encrypted
    write,    // the disk refused: permissions, full, read-only
};

// The answers to "exists. Overwrite it?", by the letter the user types.
enum class OverwriteAnswer {
    yes = 'y',
    no = 'n',
    all = 'a',    // this one and every later one
    rename = 'r', // *new_name holds the name to use instead
};

// What the question shows: the file as it stands and the member that would replace it.
struct OverwriteQuestion {
    std::string path;       // the file's path from the run's folder, raw (not yet shown)
    uint64_t existing_size; // the file on the disk
    int64_t existing_mtime; // seconds since 1970
    uint64_t member_size;   // the member in the archive
    int64_t member_mtime;
};

// Asks whether to replace an existing file; no at end of input.
using ExtractAsk = OverwriteAnswer (*)(const OverwriteQuestion &question, std::string *new_name);

struct ExtractRun {
    // The settings (a run for another thread takes these four from the first):
    bool keep_dirs; // -d
    OverwriteMode overwrite;
    ExtractAsk ask;  // the question on a terminal (extract_ask_terminal by default)
    bool no_percent; // no percentage lines (several members at once)
    unsigned slot;   // this thread's place for extract_pending (0 .. EXTRACT_THREADS-1)
    // Filled in by the run:
    UniqueFd root_fd; // the start directory
    mode_t umask_bits;
    ExtractOutcome worst;
    int exit_code; // the cause so far, as a ToolExit code (extract_exit_combined)
    // The archive place of the member being worked on (EXTRACT_AFTER_MEMBERS for the
    // checks once all are done), and that of the member that gave exit_code.
    uint64_t at;
    uint64_t code_at;
    uint64_t files, bytes, problems;
    struct DirFix {
        std::string path; // the directory below the start directory, '/'-joined
        size_t depth;     // its number of components
        dev_t dev;        // the directory the member met
        ino_t ino;
        uint32_t mode;
        bool unix_mode;
        int64_t mtime;
    };
    std::vector<DirFix> dir_fixes; // directory modes and times, set at the end
    // The directories this run made (device, inode): only those get a stored mode and time.
    std::set<std::pair<dev_t, ino_t>> made_dirs;
    struct MadeLink {
        std::string dir; // the link's directory below the start directory, '/'-joined
        std::string leaf;
        std::string target;
    };
    std::vector<MadeLink> made_links; // resolved again at the end
    // The directories of the last member's path, outermost first: the next member reuses
    // what it shares with it. Only some levels keep a handle (open_fds[i] is -1 for the
    // others: extract_keeps_handle), so a deep path costs a bounded number of descriptors.
    std::vector<std::string> open_names;
    std::vector<UniqueFd> open_fds;
};

// An exit code and the archive place of the member that gave it.
struct ExitCause {
    int code;
    uint64_t at;
};
constexpr uint64_t EXTRACT_AFTER_MEMBERS = ~0ull;
// The run's exit code from two causes, whichever order they came in (threads finish in
// any order, an archive gives one answer): a failure over a warning over success; of two
// failures the earlier member's (the code a run one by one in archive order would give),
// of one member's the first.
ExitCause extract_exit_combined(ExitCause first, ExitCause second);

// Starts a run in the current directory; false (message printed) when it cannot be opened.
bool extract_begin(ExtractRun *run);
// Extracts one member. On a terminal a line per member ("  Inflating: NAME", with a
// percentage for large ones); messages on stderr name the member (messages_report.h).
// Returns how it ended.
ExtractOutcome extract_member(ExtractRun *run, ZipReader *reader, const ZipMember &member);
// Resolves the run's links again (extract_check_links), sets the modes and times of the
// directories the run made, and releases the run.
void extract_end(ExtractRun *run);
// In which order the chosen members must be written for any order to give the same tree
// (-d: keep_dirs):
enum class ExtractOrder {
    any,        // disjoint paths, no links: in any order, on several threads
    links_last, // the same for all but the links, which no other member's path meets:
                // the others in any order, then the links one by one in archive order
    archive,    // a path written twice, a file where a directory is needed, a member
                // through or at a link's place: one by one in archive order
};
ExtractOrder extract_order(const ZipArchive &archive, const std::vector<bool> &chosen,
                           bool keep_dirs);

// A member that extraction would not write, and what it would say.
struct ExtractRefusal {
    size_t member;          // its place in the archive's members
    std::string shown;      // its name as a message shows it
    std::string message;    // "refused: ..." as extraction words it
    ExtractOutcome outcome; // ExtractOutcome::refused, or ExtractOutcome::skipped for a file where
                            // a directory of that name is
};

// The chosen members that extraction with restored directories (-d) into an empty
// directory would refuse, from the archive alone and by the same rules: unsafe names,
// paths through a link or a file an earlier member made, links whose targets lead
// outside (by their text, through the archive's other links, and once all are made), a
// file where a directory is. In archive order, except that links found outside only once
// all are made come last. Reads link targets through reader (an unreadable one is left
// to the test of its data).
std::vector<ExtractRefusal> extract_plan_refusals(const ZipArchive &archive,
                                                  const std::vector<bool> &chosen,
                                                  ZipReader *reader);

// Extracts (or with test, tests) the chosen members of the open archive into run
// (begun). A test first names the members extract_plan_refusals finds, with the outcome
// and exit code extraction would give them, and leaves them out of the test. When no
// question can come up (run->overwrite is not OverwriteMode::ask) and the order of the
// members cannot change what is written (extract_order), the members are shared among
// up to EXTRACT_THREADS threads, each with its own reader over the one table, and links
// follow one by one once they are done; else they go one by one in archive order. Ends
// the run.
constexpr unsigned EXTRACT_THREADS = 4;
void extract_archive(ZipArchive *archive, const std::vector<bool> &chosen, bool test,
                     ExtractRun *run);
