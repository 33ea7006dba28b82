// BZip2 members (method 12), decoded with libbz2 in pieces.
//
// Memory: libbz2 keeps one block of the size the stream's header names ("BZh1" to
// "BZh9": 100,000 to 900,000 bytes) as 4-byte entries, at most 3.6 MB, taken from the
// shared budget; no stream can ask for more.
#include "tools/reader/zipread_decode_private.h"

#include <bzlib.h>

#include <cstring>

namespace
{

// libbz2's state besides the block: its tables and the stream's buffers.
constexpr uint64_t BZIP2_STATE = 1ull << 16;

} // namespace

ZipReadStatus decode_bzip2(DecodeJob *job)
{
    bz_stream bz;
    memset(&bz, 0, sizeof bz);
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
        *job->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    // The first bytes, for the block size their header names.
    int64_t first = decode_read(job);
    if (first < 0) {
        BZ2_bzDecompressEnd(&bz);
        return ZipReadStatus::truncated;
    }
    unsigned level = first >= 4 && job->in[3] >= '1' && job->in[3] <= '9' ? job->in[3] - '0' : 9;
    ZipReadStatus status = decode_reserve(job, level * 400000ull + BZIP2_STATE);
    bool input_done = first == 0;
    bz.next_in = reinterpret_cast<char *>(job->in);
    bz.avail_in = unsigned(first);
    while (status == ZipReadStatus::ok) {
        if (bz.avail_in == 0 && !input_done) {
            int64_t n = decode_read(job);
            if (n < 0) {
                status = ZipReadStatus::truncated;
                break;
            }
            input_done = n == 0;
            bz.next_in = reinterpret_cast<char *>(job->in);
            bz.avail_in = unsigned(n);
        }
        bz.next_out = reinterpret_cast<char *>(job->out);
        bz.avail_out = unsigned(ZIPREAD_CHUNK);
        int rc = BZ2_bzDecompress(&bz);
        size_t made = ZIPREAD_CHUNK - bz.avail_out;
        status = decode_emit(job, job->out, made);
        if (status != ZipReadStatus::ok)
            break;
        if (rc == BZ_STREAM_END)
            break;
        if (rc == BZ_MEM_ERROR) {
            *job->error = "out of memory";
            status = ZipReadStatus::corrupt;
            break;
        }
        if (rc != BZ_OK) {
            *job->error = "invalid compressed data";
            status = ZipReadStatus::corrupt;
            break;
        }
        if (input_done && bz.avail_in == 0 && made == 0) {
            *job->error = "the compressed data ends too early";
            status = ZipReadStatus::corrupt;
            break;
        }
    }
    BZ2_bzDecompressEnd(&bz);
    return status;
}
