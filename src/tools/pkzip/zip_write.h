// Adding and updating: the inputs become members of the archive, compressed in
// parallel (zip_compress.h) and written in walk order as each one's compression ends,
// into a new archive that replaces the old one only when it is complete and on disk
// (zip_out.h). The members of the old archive that stay are copied in whole runs
// (zip_old.h) after the new ones; the central directory keeps the old order, a
// replaced member in its old place, the new ones after them.
//
// Two ways in: pkzip_write_archive with every input known, or a ZipWriter fed input by
// input while the directories are still walked (zip_collect.h's sink), so that the
// compression and the writing of the first files overlap with the walk. A file that
// cannot be read when its turn comes is reported and left out (an old member it was to
// replace stays); one that changed while it was read is archived as read and named at
// the end.
#pragma once

#include "tools/pkzip/zip_collect.h"
#include "tools/pkzip/zip_level.h"

#include <deque>
#include <memory>
#include <string>

struct WriteOptions {
    bool update_only; // -u: replace a member only when the file is newer
    ZipLevel level;
    int threads;
    std::string shown_name; // the archive in messages (the name as found); empty: path
    // --encrypt: every file and link written is encrypted with this password
    // (zip_encrypt.h); directories and the members kept from the old archive are not
    // touched. Null: nothing is encrypted. Must stay in place until the writer is done.
    const std::string *password = nullptr;
};

// Writes inputs into the archive at path (created when missing, or where a dangling link
// stands). Returns an exit code: TOOL_EXIT_OK, TOOL_EXIT_WARNING (a file could not be read
// while writing: reported and left out), TOOL_EXIT_BAD_ARCHIVE (the existing file is no
// sound ZIP archive, as zip_old.h checks it: left alone), TOOL_EXIT_WRITE (path is no
// regular file, or the new archive could not be written: the old one is unchanged).
int pkzip_write_archive(const std::string &path, std::deque<ZipInput> &inputs,
                        const WriteOptions &options);

struct ZipWriter;
struct ZipWriterFree {
    void operator()(ZipWriter *w) const; // drops everything: the archive stays as it was
};
using ZipWriterPtr = std::unique_ptr<ZipWriter, ZipWriterFree>;

// Opens the archive at path (created when missing) and prepares the compression
// workers, which begin on each file as it is added. Returns null when the archive
// cannot be opened or is no ZIP archive, reporting nothing: pkzip_write_archive on the
// same path says why.
ZipWriterPtr pkzip_writer_open(const std::string &path, const WriteOptions &options);

// Plans one input (an update that is not newer is skipped) and lets the workers start
// on its file. The members before it whose data is ready are written (a huge one is
// streamed there and then) when a directory or a link is at the front or the results
// held reach ZIP_WRITE_DURING_WALK, so that the walk keeps ahead of the workers; while
// more directories are held open than walk_dirs_max(), it waits for the members in turn. Takes in's
// directory (in.dir); in must otherwise stay in place until the writer is finished or freed.
void pkzip_writer_add(ZipWriter *w, ZipInput &in);

// Writes the rest, copies the old members that stay, writes the central directory,
// puts the archive in place and frees the writer. Returns the exit code as
// pkzip_write_archive does.
int pkzip_writer_finish(ZipWriterPtr w);
