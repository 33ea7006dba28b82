// Adding and updating: the inputs become members of the archive, compressed in
// parallel while libzip writes the new archive, which replaces the old one only when
// it is complete and on disk (zip_archive_file.h).
#pragma once

#include "tools/pkzip/zip_collect.h"
#include "tools/pkzip/zip_level.h"

#include <string>
#include <vector>

struct WriteOptions {
    bool update_only; // -u: replace a member only when the file is newer
    ZipLevel level;
    int threads;
};

// Writes inputs into the archive at path (created when missing). Returns an exit code:
// TOOL_EXIT_OK, TOOL_EXIT_WARNING (a file could not be read while writing: reported and
// left out), TOOL_EXIT_BAD_ARCHIVE (the existing file is no ZIP archive: left alone),
// TOOL_EXIT_WRITE (the new archive could not be written: the old one is unchanged).
int zip_write_archive(const std::string &path, const std::vector<ZipInput> &inputs,
                      const WriteOptions &options);
