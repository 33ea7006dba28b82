// The 8.3 name table: the DOS name (or alias) under which every entry of a host
// directory is shown, and the way back from a DOS name to the host entry.
//
// The rule is deterministic, so the browser and the archivers, each computing it
// on its own, agree on the names of the same directory:
//   1. the entries without "." and "..", sorted by the bytes of their host names;
//   2. a name that fits 8.3 (1-8 characters, optionally a dot and 1-3 more, only
//      letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~, the letters including
//      the accented ones code page 437 has in both cases: ç ü é ä å æ ö ñ) is shown
//      upper-cased (Pläne as PLÄNE, the Ä as code page 437's byte 0x8E), unless an
//      earlier entry already has that upper-cased form;
//   3. every other entry, in sort order after all fitting names, gets an alias
//      BASE~N.EXT: blanks and leading dots removed, upper-cased as DOS upper-cased
//      code page 437 (ü to Ü; â, è, ÿ and the other accented letters without an
//      upper-case form there to their plain letter), every other character (one the
//      code page lacks, a byte that is no UTF-8) made '_', the base the part before the last dot
//      without inner dots, the extension the first three characters after it, the
//      base cut so that BASE~N has at most 8 characters, N the smallest number
//      from 1 that is free. "my long notes.text" becomes MYLONG~1.TEX.
// DOS names are code page 437 bytes. Lookups by DOS name ignore the case of letters and
// take the name in code page 437 or in UTF-8 (dos_cp437_key).
//
// Tables of host directories are cached (a few directories, checked against the
// directory's identity and change times on every use), so calling this often is cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr int DOS_NAME_SIZE = 13; // 8 + dot + 3 + NUL

struct DosName {
    const char *host; // the host name: in DosNameTable::pool (NUL-terminated), or for a
                      // table of views in the caller's memory (host_length bytes)
    uint32_t host_length;
    char dos[DOS_NAME_SIZE]; // the 8.3 name or alias; empty when none was free
    uint8_t type;            // readdir's d_type hint (DT_UNKNOWN when the list had none)
};

struct DosNameTable {
    DosNameTable() = default;
    DosNameTable(const DosNameTable &) = delete; // the names point into its pool
    DosNameTable &operator=(const DosNameTable &) = delete;

    std::string pool;                // the host names it owns, each followed by a NUL
    std::vector<DosName> names;      // sorted by the bytes of the host names
    std::vector<uint32_t> slots;     // hash of the DOS names: index + 1, 0 = empty
    std::vector<uint32_t> dos_order; // indexes of names, by the bytes of the DOS names
};

using DosNameTableRef = std::shared_ptr<const DosNameTable>;

// The table of a host directory (symbolic links followed); nullptr with errno set
// when the directory cannot be read.
DosNameTableRef dos_names_of_dir(const char *host_dir);

// The table of a list of names, e.g. the members of one archive directory level.
// "." and ".." and empty names are left out; duplicates count once.
DosNameTableRef dos_names_of_list(const std::vector<std::string> &host_names);
// The same over views, which are not copied: the table refers to their bytes (not
// NUL-terminated) and must not outlive them. Names holding a NUL are left out too.
DosNameTableRef dos_names_of_views(const std::vector<std::string_view> &host_names);

// Drops a cached table (call after creating, renaming or deleting in that directory;
// the layer's own file operations do this themselves).
void dos_names_forget(const char *host_dir);

// The host name of entry index: NUL-terminated, except in a table of views.
inline const char *dos_name_host(const DosNameTable &table, size_t index)
{
    return table.names[index].host;
}

// Index of the entry shown under dos_name (any case), or -1.
long dos_names_find_dos(const DosNameTable &table, const char *dos_name);
// Index of the entry with exactly this host name, or -1.
long dos_names_find_host(const DosNameTable &table, std::string_view host_name);

// One-shot helpers over a host directory.
// The DOS form of host_name within host_dir into dos; false when there is no such entry.
bool dos_name_of_host(const char *host_dir, const char *host_name, char dos[DOS_NAME_SIZE]);
// The host name of the entry shown as dos_name within host_dir; false when there is none.
bool host_name_of_dos(const char *host_dir, const char *dos_name, std::string *host_name);

// The DOS form of a host name (UTF-8) that fits 8.3 as it stands (rule 2, before
// upper-casing: 1-8 characters, optionally a dot and 1-3 more, each one of
// dos_name_char's or an accented letter that code page 437 has in both cases, ü and Ü,
// é and É ...): upper-cased, the accented letters as their code page 437 upper-case
// bytes ("Pläne" as "PLÄNE", 0x8E). False when it does not fit.
bool dos_name_fitting_form(const char *name, size_t length, char dos[DOS_NAME_SIZE]);
// True when a DOS form (code page 437 bytes) is a valid upper-case 8.3 name.
bool dos_form_is_83(const char *dos, size_t length);
// True for the ASCII characters a DOS name may hold besides the dot (the accented
// letters it may hold too are dos_name_fitting_form's).
bool dos_name_char(unsigned char c);
