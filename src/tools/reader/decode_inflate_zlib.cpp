// Deflated members too large to inflate whole, in pieces with zlib's inflate: the
// self-extractor's streamed inflate (its reader is built with this file in place of
// decode_inflate.cpp, since only zlib of the two has a static archive in Debian).
#include "tools/reader/zipread_decode_private.h"

#include <zlib.h>

#include <cstring>

ZipReadStatus decode_inflate(DecodeJob *job)
{
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        *job->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    ZipReadStatus status = ZipReadStatus::ok;
    bool input_done = false;
    for (;;) {
        if (zs.avail_in == 0 && !input_done) {
            int64_t n = decode_read(job);
            if (n < 0) {
                status = ZipReadStatus::truncated;
                break;
            }
            input_done = n == 0;
            zs.next_in = job->in;
            zs.avail_in = uInt(n);
        }
        zs.next_out = job->out;
        zs.avail_out = uInt(ZIPREAD_CHUNK);
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t made = ZIPREAD_CHUNK - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            *job->error = rc == Z_MEM_ERROR ? "out of memory" : "invalid compressed data";
            status = ZipReadStatus::corrupt;
            break;
        }
        status = decode_emit(job, job->out, made);
        if (status != ZipReadStatus::ok || rc == Z_STREAM_END)
            break;
        if (made == 0 && zs.avail_in == 0 && input_done) {
            *job->error = "the archive ends inside the member";
            status = ZipReadStatus::truncated;
            break;
        }
    }
    inflateEnd(&zs);
    return status;
}
