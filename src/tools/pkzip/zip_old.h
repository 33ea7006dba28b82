// The archive pkzip adds to: opened by the reader (tools/reader), through the checks
// pkunzip makes before it reads a member, and the members' places in the file on top,
// since they are copied whole: an archive the reader refuses, or whose members' data
// runs into the next member or the central directory, is not added to.
//
// What is kept of it is the reader's table (a fixed record per member, the names in an
// arena) and a few bytes per member: the central directory is read again, entry by
// entry in pieces, when the new one is written, so memory does not follow the size of
// the old directory. A member is found by the name the reader gives it (the name pkunzip
// extracts it under: code page 437 turned into UTF-8, '\\' as '/' where it separates);
// the modification time for -u is the reader's too. The data of the members that stay is
// copied byte for byte, from each member's local header to the next member's (the last
// one to the central directory), so whatever lies between members travels with them;
// what stands in front of the first member (a self-extractor's program, a script) is
// kept in front of the new archive, whose offsets count it.
#pragma once

#include "base/unique_fd.h"
#include "tools/reader/zipread.h"
#include "tools/pkzip/zip_out.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct OldPlace {
    uint64_t new_at; // its local header in the new archive, once copied
    bool kept;       // not replaced: copied into the new archive
};

struct OldArchive {
    ZipArchive archive;          // the reader's table, over the open file
    std::vector<OldPlace> place; // per member of archive.members
    // Each name's first member.
    std::unordered_map<std::string_view, uint32_t> names;
    std::string comment;          // the archive comment, carried over
    bool comment_dropped = false; // it held an end record's signature: not carried over
    uint64_t front = 0;           // bytes in front of the first member, kept in front
};

// Opens the archive in the regular file open as fd (taken over; path names it in
// messages), checked as above. false with the reason in *error when it is no sound ZIP
// archive.
bool old_open(UniqueFd fd, const std::string &path, OldArchive *old, std::string *error);

// The member pkunzip would extract under name; none when no member has it.
std::optional<uint32_t> old_find(const OldArchive *old, const std::string &name);

// The modification time of member i; *exact when it came from an extra field (else from
// the DOS time, in 2-second steps).
int64_t old_mtime(const OldArchive *old, uint32_t i, bool *exact);

// Whether member i is encrypted.
bool old_encrypted(const OldArchive *old, uint32_t i);

// Appends what stands in front of the first member to out (at its start). false on a
// read or write error (out->error set).
bool old_copy_front(OldArchive *old, ArchiveOut *out);

// Copies the kept members to the end of out in runs of neighbours, setting new_at of
// each. false on a read or write error (out->error set).
bool old_copy_kept(OldArchive *old, ArchiveOut *out);

// Walks the old central directory again, in order: put(i, entry) for each member's
// entry, its bytes as they stand in the file. false (with *error) when the directory
// cannot be read or is no longer what it was when opened, or when put returns false.
using OldCentralPut = std::function<bool(uint32_t i, const unsigned char *entry)>;
bool old_each_central(const OldArchive *old, const OldCentralPut &put, std::string *error);

// Appends the central entry of member i (entry, as read) to out, its offset set to new_at
// (moved into a ZIP64 field when it needs one).
void old_put_central(const OldArchive *old, uint32_t i, const unsigned char *entry,
                     std::string *out);
