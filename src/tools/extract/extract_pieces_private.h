// The pieces the extraction files share among themselves and nobody else calls: the
// run's bookkeeping, the directory walk, the link resolution, one member's test, the
// merge of runs, the signal handlers and the terminal question. The public side is
// extract.h.
//
// Who calls whom, lowest first, with no loop: extract_names (names) and extract_dirs
// (bookkeeping, the walk) sit at the bottom; extract_links resolves links through the
// walk; extract_run writes members through the walk and the links; extract_archive runs
// them over an archive.
#pragma once

#include "tools/extract/extract.h"

#include <string>
#include <vector>

// ---- the run's bookkeeping (extract_dirs.cpp) -------------------------------

// A problem with a member on stderr ("pkunzip: NAME: message").
void extract_report(const std::string &shown, const std::string &message);
// Counts an outcome into the run (worst so far, problems, exit code: code when not -1,
// else the outcome's own); returns it.
ExtractOutcome extract_note(ExtractRun *run, ExtractOutcome outcome, int code = -1);

// ---- the directory walk (extract_dirs.cpp) ----------------------------------

// Which levels of a path keep their directory handle between members besides the
// deepest: the first EXTRACT_SHALLOW, then every EXTRACT_STRIDE-th. Reaching a level
// without one walks at most EXTRACT_STRIDE - 1 components from the nearest kept one.
constexpr size_t EXTRACT_SHALLOW = 16;
constexpr size_t EXTRACT_STRIDE = 64;
bool extract_keeps_handle(size_t depth);

// The handle of the directory dirs below the start directory (made when missing and
// create is set; each one made goes into run->made_dirs). Every step refuses
// a symbolic link. The handle stays the run's: do not close it. -1 with *kind and *why
// on failure.
int extract_open_dirs(ExtractRun *run, const std::vector<std::string> &dirs, bool create,
                      ExtractOutcome *kind, std::string *why);

// Closes the run's kept directory handles from depth keep on.
void extract_drop_dirs(ExtractRun *run, size_t keep = 0);

// ---- how the members' paths meet (extract_paths.cpp) ------------------------

// What the chosen members' paths have in common (-d: keep_dirs; else only the last names
// count). A meeting may be reported that is not there (two levels sharing a hash), never
// the other way round.
struct PathMeetings {
    bool links = false;            // some member (with a sound name) is a symbolic link
    bool file_twice = false;       // two files at one place
    bool file_meets_other = false; // a file where another member has a directory or a link
    bool link_meets_dir = false;   // a link where a member that is not a link has a directory
    std::vector<size_t> unsafe;    // the members whose names are refused (extract_name_parts)
};
PathMeetings extract_path_meetings(const ZipArchive &archive, const std::vector<bool> &chosen,
                                   bool keep_dirs);

// ---- the walk that resolves a link (extract_link_walk.cpp) -------------------

// Where a symbolic link's target leads.
enum class LinkResolution {
    inside,  // inside the start directory, or nowhere (missing, a loop): nothing outside
    outside, // above the start directory, or an absolute path
    unsure,  // a directory on the way could not be read: not known
};

// As many links as the kernel follows in one path (its MAXSYMLINKS); past them a path
// resolves to nothing.
constexpr unsigned MAX_LINKS_FOLLOWED = 40;

// What a link's target is followed through: the directories and links on the disk
// (extract_links.cpp), or the tree that -t lays out of the archive (extract_plan.cpp).
// The walk stands in one directory of it at a time.
enum class LinkStart {
    here,    // standing in the link's directory
    nowhere, // the world has no such directory: nothing to follow, nothing outside
    unsure,  // it cannot be reached (*why)
};
enum class LinkEntry {
    missing, // nothing of that name: the rest is judged by its text
    file,    // something that is not a directory or a link: likewise
    dir,
    link,       // *target holds its target
    unreadable, // a link whose target cannot be read
    unsure,     // it cannot be looked at (*why)
};
struct LinkWorld {
    virtual ~LinkWorld() = default;
    // Stands in the directory dirs below the start directory.
    virtual LinkStart start(const std::vector<std::string> &dirs, std::string *why) = 0;
    // What the entry part of the directory stood in is.
    virtual LinkEntry look(const std::string &part, std::string *target, std::string *why) = 0;
    // Steps into the directory part (just looked at), or to the real parent of the one stood
    // in; false with *why when it cannot.
    virtual bool down(const std::string &part, std::string *why) = 0;
    virtual bool up(std::string *why) = 0;
    // A last word on dirs/target, which the walk found inside: false for outside.
    virtual bool agrees_inside(const std::vector<std::string> &dirs, const std::string &target) = 0;
};

// Resolves target as the kernel would for a symbolic link standing in dirs, component by
// component through world: a link's target takes its place, ".." goes to the real parent,
// where a component is missing (or is a file) the rest is judged by its text, and past
// MAX_LINKS_FOLLOWED links the path is a loop (inside). *through gets the paths of the
// links passed on the way ('/'-joined from the start directory), *why the reason for
// outside or unsure.
LinkResolution extract_walk_link(LinkWorld *world, const std::vector<std::string> &dirs,
                                 const std::string &target, std::vector<std::string> *through,
                                 std::string *why);

// ---- symbolic links on the disk (extract_links.cpp) ---------------------------

// Resolves target as the kernel would for a symbolic link standing in the directory
// dirs below the run's start directory, against the directories and links now on the
// disk. Where a component is missing, the rest is judged by its text (a directory made
// there later keeps it inside). *through gets the paths of the links passed on the
// way ('/'-joined from the start directory), *why the reason for outside or unsure.
LinkResolution extract_resolve_link(ExtractRun *run, const std::vector<std::string> &dirs,
                                    const std::string &target, std::vector<std::string> *through,
                                    std::string *why);

// Resolves every link the run made again, now that all are there; a link that now leads
// outside is removed and reported, and the links that went through it are resolved again.
void extract_check_links(ExtractRun *run);

// ---- members and runs (extract_run.cpp) -------------------------------------

// Tests one member (reads, inflates, checks size and CRC) without writing anything.
ExtractOutcome extract_test_member(ExtractRun *run, ZipReader *reader, const ZipMember &member);

// Adds what the run from found and made to into (counters, worst cause, directories
// still to fix) and releases from.
void extract_merge(ExtractRun *into, ExtractRun *from);

// ---- signals and the terminal (extract_signals.cpp, extract_ask.cpp) --------

// SIGINT, SIGTERM, SIGHUP and the other signals of signals_cleanup.h remove the files being
// written, then end the program by that signal; SIGXFSZ is ignored (a size limit fails the write
// instead).
void extract_install_signal_handlers();
// Names the file a thread is writing (name null: none any more).
void extract_pending(unsigned slot, int dir_fd, const char *name);

// The question on the terminal: the prompt on stderr, the answer from stdin. The prompt
// takes two lines of at most 80 columns: the file's path (shortened in its middle when
// long, control characters escaped), size, time and whether it is newer or older than
// the member; then the member's size and time and the answers.
OverwriteAnswer extract_ask_terminal(const OverwriteQuestion &question, std::string *new_name);
