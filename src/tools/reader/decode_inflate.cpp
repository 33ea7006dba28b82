// Deflated members too large to inflate whole (method 8 past ZIPREAD_WHOLE_CAP), in
// pieces with ISA-L's inflate: several times zlib's speed, with the same bounded memory.
// The self-extractor's reader has zlib's in its place (decode_inflate_zlib.cpp): Debian
// ships no static archive of ISA-L.
#include "tools/reader/zipread_decode_private.h"

#include <isa-l/igzip_lib.h>

#include <memory>
#include <new>

ZipReadStatus decode_inflate(DecodeJob *job)
{
    // The state holds the 32 KiB window and tables: too large for the stack.
    std::unique_ptr<inflate_state> zs(new (std::nothrow) inflate_state);
    if (!zs) {
        *job->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    isal_inflate_init(zs.get());
    zs->crc_flag = ISAL_DEFLATE;
    bool input_done = false;
    while (zs->block_state != ISAL_BLOCK_FINISH) {
        if (zs->avail_in == 0 && !input_done) {
            int64_t n = decode_read(job);
            if (n < 0)
                return ZipReadStatus::truncated;
            input_done = n == 0;
            zs->next_in = job->in;
            zs->avail_in = uint32_t(n);
        }
        zs->next_out = job->out;
        zs->avail_out = uint32_t(ZIPREAD_CHUNK);
        if (isal_inflate(zs.get()) != ISAL_DECOMP_OK) {
            *job->error = "invalid compressed data";
            return ZipReadStatus::corrupt;
        }
        size_t made = ZIPREAD_CHUNK - zs->avail_out;
        if (made == 0 && zs->avail_in == 0 && input_done && zs->block_state != ISAL_BLOCK_FINISH) {
            *job->error = "the archive ends inside the member";
            return ZipReadStatus::truncated;
        }
        ZipReadStatus status = decode_emit(job, job->out, made);
        if (status != ZipReadStatus::ok)
            return status;
    }
    return ZipReadStatus::ok;
}
