// zip2exe.exe's conversion: the self-extractor's bytes followed by the archive,
// with the archive's offsets moved so that the result is still a ZIP file.
#pragma once

#include <cstddef>
#include <string>

// The self-extractor program, compiled in (sfx_stub_data.cpp, generated at build time).
extern const unsigned char sfx_stub[];
extern const size_t sfx_stub_size;

// How a conversion ended.
enum class Zip2ExeResult {
    MADE,        // exe_path written
    BAD_ARCHIVE, // the archive is unreadable, or not one that pkunzip.exe reads
    UNSUPPORTED, // a member the self-extractor cannot extract (its method or cipher)
    NOT_WRITTEN, // exe_path could not be written (an old one is as it was)
};

// Writes exe_path (mode 0777 less the umask) from stub and the archive at zip_path,
// through atomic_file.h: it replaces exe_path only once complete and leaves nothing
// behind otherwise. The archive must be one that pkunzip.exe reads (the same reader,
// and every local header in place), and every member one the self-extractor extracts:
// compressed with a method it carries (zipread_method_in_sfx), not under strong
// encryption; else UNSUPPORTED with *error naming the first such member and its method,
// and nothing written. Bytes after its end record are left out. Unless
// MADE, *error holds a message naming the file. *warning notes what the reader worked
// around (bytes in front that the offsets did not count; the program made has them
// counted).
Zip2ExeResult zip2exe_convert(const char *zip_path, const char *exe_path, const unsigned char *stub,
                              size_t stub_size, std::string *warning, std::string *error);
