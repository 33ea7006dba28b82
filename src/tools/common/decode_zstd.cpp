// Zstandard members (method 93), decoded with libzstd in pieces. Several frames one
// after the other are one member's data, as the zstd tool writes them.
#include "tools/common/zipread_decode.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace
{

struct ZstdContext {
    ZSTD_DStream *stream = ZSTD_createDStream();
    ~ZstdContext() { ZSTD_freeDStream(stream); }
};

// Window sizes up to DECODE_MEMORY_LIMIT.
constexpr int WINDOW_LOG_MAX = 30;

} // namespace

ZipReadStatus decode_zstd(DecodeJob *job)
{
    ZstdContext context;
    if (context.stream == nullptr ||
        ZSTD_isError(ZSTD_DCtx_setParameter(context.stream, ZSTD_d_windowLogMax, WINDOW_LOG_MAX))) {
        *job->error = "out of memory";
        return ZR_CORRUPT;
    }
    ZSTD_inBuffer in{job->in, 0, 0};
    size_t last = 0; // 0 when a frame just ended
    bool any = false;
    for (;;) {
        if (in.pos == in.size) {
            int64_t n = decode_read(job);
            if (n < 0)
                return ZR_TRUNCATED;
            if (n == 0)
                break;
            in = {job->in, size_t(n), 0};
            any = true;
        }
        ZSTD_outBuffer out{job->out, ZIPREAD_CHUNK, 0};
        last = ZSTD_decompressStream(context.stream, &out, &in);
        if (ZSTD_isError(last)) {
            ZSTD_ErrorCode code = ZSTD_getErrorCode(last);
            if (code == ZSTD_error_frameParameter_windowTooLarge) {
                *job->error = "needs more than " + std::to_string(DECODE_MEMORY_LIMIT >> 20) +
                              " MiB of memory to decode";
                return ZR_UNSUPPORTED;
            }
            *job->error = std::string("invalid compressed data (") + ZSTD_getErrorName(last) + ")";
            return ZR_CORRUPT;
        }
        ZipReadStatus status = decode_emit(job, job->out, out.pos);
        if (status != ZR_OK)
            return status;
        // A full output buffer may hold back more output without reading input.
        while (out.pos == out.size) {
            out = {job->out, ZIPREAD_CHUNK, 0};
            last = ZSTD_decompressStream(context.stream, &out, &in);
            if (ZSTD_isError(last)) {
                *job->error =
                    std::string("invalid compressed data (") + ZSTD_getErrorName(last) + ")";
                return ZR_CORRUPT;
            }
            status = decode_emit(job, job->out, out.pos);
            if (status != ZR_OK)
                return status;
        }
    }
    if (!any || last != 0) {
        *job->error = "the compressed data ends too early";
        return ZR_CORRUPT;
    }
    return ZR_OK;
}
