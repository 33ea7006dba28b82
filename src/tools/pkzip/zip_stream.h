// Huge members: compressed in pieces while the writer reads them, so memory stays small
// whatever the file's size (a 5 GB file included).
//
// The file is cut into 4 MiB pieces, each compressed on its own thread, a few in
// memory at once; joined in order they are one deflate stream, and the CRCs of the
// pieces are combined in order. At -es the pieces go through ISA-L, which streams:
// each takes the last 32 KiB of the piece before it as dictionary and ends with a sync
// flush (a byte-aligned empty stored block). The other levels use libdeflate, which
// compresses whole buffers only and marks its last block final: each piece starts
// afresh, and one that does not end the stream has its last block's final bit cleared
// and gets an empty stored block to reach a byte boundary.
//
// The file is read once, in order, to its end whatever its size said: the dictionary
// of a piece is kept from the bytes the piece before it read, never read again, so a
// file that changes meanwhile still gives data whose CRC and sizes match. Whether it
// changed (size, modification or status change time differ between opening and the
// end) is told afterwards.
//
// Before that, a 1 MiB sample decides whether deflating helps at all: a compressed
// format below -ex (pkzip_store_untried, the rule for files held in memory too), or a
// sample that a fast deflate cannot shrink by 3% (media, archives), is stored and read
// straight from the file.
#pragma once

#include "base/unique_fd.h"
#include "tools/pkzip/zip_level.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>

struct PieceStream; // opaque

// Stops the threads and closes the file: how an open stream ends when its owner goes.
struct PieceStreamClose {
    void operator()(PieceStream *ps) const;
};
using PieceStreamPtr = std::unique_ptr<PieceStream, PieceStreamClose>;

// Streams the file open as fd (input_open, which gave st). *stored tells whether the
// member is to be stored (level store, or a sample that does not compress).
PieceStreamPtr piece_stream_open(UniqueFd fd, const struct stat &st, ZipLevel level, int threads,
                                 bool *stored);

// Size of the file when opened (a guess: the data read may be longer or shorter).
uint64_t piece_stream_size(const PieceStream *ps);

// Next bytes of the member data (deflated or stored): count, 0 at the end, -1 with
// *err on a read error.
int64_t piece_stream_read(PieceStream *ps, void *buf, uint64_t length, int *err);

// Bytes read from the file so far, and their CRC-32 (complete once read returned 0).
uint64_t piece_stream_length(const PieceStream *ps);
uint32_t piece_stream_crc(const PieceStream *ps);

// True when the file changed while it was read (valid once read returned 0).
bool piece_stream_changed(const PieceStream *ps);
