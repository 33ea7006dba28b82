// Huge members: compressed in pieces while libzip reads them, so memory stays small
// whatever the file's size (a 5 GB file included).
//
// libdeflate compresses only whole buffers, so a member too large to hold
// (ZIP_STREAM_THRESHOLD) is deflated with zlib instead, in the way parallel gzip tools
// do it: the file is cut into pieces, each piece is deflated on its own thread with
// the 32 KiB before it as dictionary and ends with a sync flush (a byte-aligned empty
// stored block), the last piece ends the stream. The pieces, joined in order, are one
// valid deflate stream. Only a few pieces are in memory at once. The CRC of each
// piece is combined in order.
//
// Before that, a 1 MiB sample decides whether deflating helps at all; when it does not
// (media, archives), the member is stored and read straight from the file.
#pragma once

#include "tools/pkzip/zip_level.h"

#include <cstdint>

struct PieceStream; // opaque

// Opens the file for streaming. nullptr with *err set when it cannot be opened.
// *stored tells whether the member is to be stored (level store, or a sample that
// does not compress).
PieceStream *piece_stream_open(const char *path, ZipLevel level, int threads, bool *stored, int *err);

// Size of the file when opened.
uint64_t piece_stream_size(const PieceStream *ps);

// Next bytes of the member data (deflated or stored): count, 0 at the end, -1 with
// *err on a read error.
int64_t piece_stream_read(PieceStream *ps, void *buf, uint64_t length, int *err);

// Bytes read from the file so far, and their CRC-32 (complete once read returned 0).
uint64_t piece_stream_length(const PieceStream *ps);
uint32_t piece_stream_crc(const PieceStream *ps);

// Stops the threads and closes the file.
void piece_stream_close(PieceStream *ps);
