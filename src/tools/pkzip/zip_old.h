// The archive pkzip adds to: its central directory read in one go and kept as read,
// so that the members that stay are copied in whole runs and their entries written
// again as they were, with only their offsets changed.
//
// Nothing of a member is read but its central entry: the name, for finding the member
// a file replaces, and the modification time, for -u (by the reader's rule: the first
// extra field that holds one, else the DOS time). The data of the members that stay is copied
// byte for byte, from each member's local header to the next member's (the last one to
// the central directory), so whatever lies between members travels with them.
#pragma once

#include "base/unique_fd.h"
#include "tools/reader/zipread_layout.h"
#include "tools/pkzip/zip_out.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct OldMember {
    uint64_t entry_at; // its central entry in OldArchive::central
    uint64_t local_at; // its local header in the file
    uint64_t new_at;   // its local header in the new archive, once copied
    bool kept;         // not replaced: copied into the new archive
};

struct OldArchive {
    UniqueFd fd;
    struct stat st;
    ZipLayout layout;
    std::vector<unsigned char> central; // the central directory as read
    std::vector<OldMember> members;     // in central directory order
    // Names as stored; and as shown, for the names stored in code page 437 that read
    // otherwise in UTF-8. The first member of a name wins.
    std::unordered_map<std::string_view, uint32_t> names;
    std::unordered_map<std::string, uint32_t> shown_names;
    std::string comment; // the archive comment
};

// Reads the central directory of the archive open as fd (taken over) into *old. false
// with a reason in *error when it is no sound ZIP archive.
bool old_open(UniqueFd fd, OldArchive *old, std::string *error);

// The member stored under name (as stored, or as shown); none when no member has it.
std::optional<uint32_t> old_find(const OldArchive *old, const std::string &name);

// The modification time of member i, as the reader takes it; *exact when it came from
// an extra field (else from the DOS time, in 2-second steps).
int64_t old_mtime(const OldArchive *old, uint32_t i, bool *exact);

// Copies the kept members to the end of out in runs of neighbours, setting new_at of
// each. false on a read or write error (out->error set).
bool old_copy_kept(OldArchive *old, ArchiveOut *out);

// Appends the central entry of member i as read, its offset set to new_at (moved into
// a ZIP64 field when it needs one).
void old_put_central(const OldArchive *old, uint32_t i, std::string *out);
