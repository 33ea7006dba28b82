// The decoders of the compression methods other than stored and deflate, behind one
// interface: a decoder pulls the member's compressed bytes (already decrypted) through
// job->read and hands what it decodes to decode_emit, which counts the bytes, keeps the
// CRC-32, stops a member that yields more than it declares and passes the data to the
// sink. One file per method (decode_*.cpp); zipread_decode.cpp chooses by method number
// from the table of methods (zipread_methods_private.h).
#pragma once

#include "tools/reader/decode_budget.h"
#include "tools/reader/zipread.h"
#include "tools/crypt/winzip_aes.h"
#include "tools/crypt/zipcrypto.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct DecodeJob {
    const ZipMember *member;
    // The next compressed bytes: the count, 0 at the member's end, -1 when the archive
    // cannot be read (*error set).
    int64_t (*read)(void *context, unsigned char *buf, size_t length);
    void *read_context;
    // Work buffers of at least ZIPREAD_CHUNK bytes each, for the decoder's use.
    unsigned char *in;
    unsigned char *out;
    ZipSink sink; // null: only test
    void *sink_context;
    uint64_t produced;
    uint32_t crc;
    std::string *error;
    DecodeBudgetHold *hold; // what the decoder took of the shared budget (decode_reserve)
};

// The largest window, dictionary or model a decoder may have (the zstd tool's own
// default limit, window log 27): a member that needs more is refused (ZipReadStatus::memory)
// before anything is decoded, so no member can make the program reserve gigabytes.
constexpr uint64_t DECODE_WINDOW_LIMIT = 128ull << 20;
// What a decoder needs besides its window: its tables and buffers, and the piece of
// output it may run past the declared size before decode_emit stops it.
constexpr uint64_t DECODE_OVERHEAD = 1ull << 20;

// The part of a window a member can use: no more than its declared size (rounded up to
// whole MiB), no more than DECODE_WINDOW_LIMIT. A decoder's window is written only as
// output is made, and decode_emit stops a member that yields more than it declares.
uint64_t decode_window_used(const DecodeJob *job, uint64_t window);

// Takes need bytes of the shared budget for the member (waiting while other threads
// hold it) into job->hold. ZipReadStatus::ok, or ZipReadStatus::memory with *job->error when need
// alone is more than the whole budget.
ZipReadStatus decode_reserve(DecodeJob *job, uint64_t need);

// ZipReadStatus::memory with *job->error: "needs a 1 GiB window, more than the 128 MiB allowed"
// (what: "window", "dictionary", "model").
ZipReadStatus decode_refuse(DecodeJob *job, const char *what, uint64_t need);

// For a member under traditional encryption whose 12-byte header (the start of its data)
// and check byte (zipcrypto_check_byte) are given: the keys of a password whose header
// check passes, moved on past the header, the known passwords first, then asking when
// allowed (zipread_password.cpp). ZipReadStatus::ok with *keys, else
// ZipReadStatus::encrypted with *error ("wrong password", "encrypted: no password given ...").
ZipReadStatus zipread_traditional_keys(const ZipMember &member, const unsigned char *header,
                                       uint8_t check, ZipCryptoKeys *keys, std::string *error);

// The strength of a WinZip AES member (zipread_is_aes).
AesStrength zipread_aes_strength(const ZipMember &member);

// For a WinZip AES member whose salt and 2 verifier bytes (read from the start of its
// data) are given: the keys of a password whose verifier matches, the known ones first,
// then asking when allowed (zipread_password.cpp). ZipReadStatus::ok with *keys, else
// ZipReadStatus::encrypted
// ("wrong password", "encrypted: no password given ...") or ZipReadStatus::corrupt when the
// cipher library fails, with *error.
ZipReadStatus zipread_aes_keys(const ZipMember &member, const unsigned char *salt,
                               const unsigned char *verifier, WinzipAesKeys *keys,
                               std::string *error);

// Decodes the member with the decoder of its method (ZipReadStatus::unsupported for one we lack).
ZipReadStatus zipread_decode(DecodeJob *job);

// Hands decoded bytes on. ZipReadStatus::ok to go on; ZipReadStatus::corrupt when the member yields
// more than it declares, ZipReadStatus::sink when the sink refused (error set in both cases).
ZipReadStatus decode_emit(DecodeJob *job, const unsigned char *data, size_t length);

// Reads the next compressed bytes into job->in (at most ZIPREAD_CHUNK): the count, 0 at
// the end, -1 on a read error (*job->error set).
int64_t decode_read(DecodeJob *job);

// Each decodes the whole member. ZipReadStatus::ok once the compressed stream ended properly (the
// caller then checks size and CRC), or the first problem with *job->error set.
ZipReadStatus decode_inflate(DecodeJob *job);   // method 8 streamed, ISA-L (or zlib)
ZipReadStatus decode_bzip2(DecodeJob *job);     // method 12, libbz2
ZipReadStatus decode_lzma(DecodeJob *job);      // method 14, liblzma (LZMA1 with ZIP's header)
ZipReadStatus decode_xz(DecodeJob *job);        // method 95, liblzma (.xz streams)
ZipReadStatus decode_zstd(DecodeJob *job);      // method 93, libzstd
ZipReadStatus decode_deflate64(DecodeJob *job); // method 9, our own decoder (deflate64.h)
ZipReadStatus decode_ppmd(DecodeJob *job);      // method 98, libarchive's ZIP reader
