// Deflate64 members (method 9), decoded with our own decoder (deflate64.h).
#include "tools/reader/deflate64.h"
#include "tools/reader/zipread_decode_private.h"

namespace
{

struct Context {
    DecodeJob *job;
    // Starts as ok and is overwritten by each flush, since the callback's int result can't carry a
    // ZipReadStatus.
    ZipReadStatus status; // why the output stopped
};

int64_t fill(void *context, const unsigned char **data)
{
    Context *c = static_cast<Context *>(context);
    *data = c->job->in;
    // The count goes back unchanged: negative for a failed read, 0 at the end of the input.
    return decode_read(c->job);
}

int flush(void *context, const unsigned char *data, size_t length)
{
    Context *c = static_cast<Context *>(context);
    c->status = decode_emit(c->job, data, length);
    return c->status == ZipReadStatus::ok ? 0 : 1;
}

} // namespace

ZipReadStatus decode_deflate64(DecodeJob *job)
{
    Context context{job, ZipReadStatus::ok};
    Deflate64Io io{fill, flush, &context};
    // Stands as the message unless the decoder puts its own in its place.
    const char *why = "invalid compressed data";
    switch (deflate64_decode(io, &why)) {
    case Deflate64Result::ok:
        return ZipReadStatus::ok;
    case Deflate64Result::read_error:
        return ZipReadStatus::truncated;
    case Deflate64Result::stopped:
        return context.status;
    case Deflate64Result::corrupt:
    // A truncated result is reported as corrupt, with the text in why; ZipReadStatus::truncated is
    // returned here only for read_error.
    case Deflate64Result::truncated:
        break;
    }
    *job->error = why;
    return ZipReadStatus::corrupt;
}
