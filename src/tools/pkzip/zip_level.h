// Compression levels of pkzip: the switch letter and what each means for the
// compressors (libdeflate for members held in memory and for the pieces of huge
// streamed members, except at -es, where huge members stream through ISA-L).
#pragma once

enum class ZipLevel {
    store,     // -e0
    superfast, // -es
    fast,      // -ef
    normal,    // -en (default)
    max,       // -ex
};

// libdeflate level (1..12) for a member compressed in memory or in pieces.
int pkzip_level_libdeflate(ZipLevel level);
// General-purpose flag bits 1-2 of a deflated member: 0 normal, 2 max, 4 fast, 6 super fast.
unsigned pkzip_level_flag_bits(ZipLevel level);
// The letter shown by the listing: 'X', 'N', 'F', 'S' from flag bits 1-2.
char pkzip_level_letter(unsigned flag_bits);
