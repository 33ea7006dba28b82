// PPMd members (method 98, PPMd variant I revision 1), decoded with libarchive.
//
// libarchive has the only packaged PPMd decoder, inside its ZIP reader. It is handed a
// one-member stream of our making: a local header that names method 98 with the
// member's sizes (in a ZIP64 field, so any size fits), then the member's compressed
// bytes as the reader gives them (already decrypted), read in pieces as libarchive asks.
// libarchive's own CRC check is turned off: the caller checks size and CRC-32.
//
// Memory: the model's size stands in the stream's first two bytes (with the order and
// the restoration method); a model beyond DECODE_WINDOW_LIMIT is refused before
// libarchive sees the member, and the model is taken from the shared budget.
#include "tools/reader/zipread_decode_private.h"
#include "tools/reader/le_bytes.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>

namespace
{

struct Feed {
    DecodeJob *job;
    unsigned char header[30 + 1 + 20];
    bool header_given;
    bool read_failed;
    int64_t first; // the member's first bytes, already in job->in (-1: given)
};

// The size of the compressed bytes the reader hands over: the declared size less what
// the cipher adds (traditional: a 12-byte header; AES: salt, 2 check bytes, 10-byte
// authentication code).
uint64_t data_size(const ZipMember &m)
{
    uint64_t overhead = zipread_is_aes(m) ? winzip_aes_overhead(zipread_aes_strength(m))
                        : m.encryption == ZipEncryption::traditional ? ZIPCRYPTO_HEADER_LENGTH
                                                                     : 0;
    return m.comp_size > overhead ? m.comp_size - overhead : 0;
}

// A local header for method 98 with the sizes in a ZIP64 extra field, name "m".
void make_header(Feed *f)
{
    unsigned char *h = f->header;
    memset(h, 0, sizeof f->header);
    put32(h, 0x04034b50);
    put16(h + 4, 63); // version needed
    put16(h + 8, 98); // method
    put32(h + 14, f->job->member->crc);
    put32(h + 18, 0xffffffff);
    put32(h + 22, 0xffffffff);
    put16(h + 26, 1);  // name length
    put16(h + 28, 20); // extra length
    h[30] = 'm';
    put16(h + 31, 0x0001);
    put16(h + 33, 16);
    put64(h + 35, f->job->member->size);
    put64(h + 43, data_size(*f->job->member));
}

la_ssize_t feed_read(struct archive *a, void *context, const void **buffer)
{
    Feed *f = static_cast<Feed *>(context);
    if (!f->header_given) {
        f->header_given = true;
        *buffer = f->header;
        return la_ssize_t(sizeof f->header);
    }
    int64_t n = f->first >= 0 ? f->first : decode_read(f->job);
    f->first = -1;
    if (n < 0) {
        f->read_failed = true;
        archive_set_error(a, EIO, "cannot read the member");
        return -1;
    }
    *buffer = f->job->in;
    return la_ssize_t(n);
}

struct Reader {
    struct archive *a = archive_read_new();
    ~Reader() { archive_read_free(a); }
};

} // namespace

ZipReadStatus decode_ppmd(DecodeJob *job)
{
    Feed feed{};
    feed.job = job;
    feed.first = decode_read(job);
    if (feed.first < 0)
        return ZipReadStatus::truncated;
    // Bits 0-3: the order less 1; bits 4-11: the model's size in MiB less 1; 12-15: how
    // the model is restored when full. Fewer bytes: libarchive says what is wrong.
    uint64_t model = feed.first >= 2 ? ((get16(job->in) >> 4 & 0xff) + 1ull) << 20 : 0;
    if (model > DECODE_WINDOW_LIMIT)
        return decode_refuse(job, "model", model);
    ZipReadStatus status = decode_reserve(job, model + DECODE_OVERHEAD);
    if (status != ZipReadStatus::ok)
        return status;
    make_header(&feed);
    Reader reader;
    struct archive *a = reader.a;
    struct archive_entry *entry = nullptr;
    if (a == nullptr || archive_read_support_format_zip_streamable(a) != ARCHIVE_OK ||
        archive_read_set_format_option(a, "zip", "ignorecrc32", "1") != ARCHIVE_OK ||
        archive_read_open(a, &feed, nullptr, feed_read, nullptr) != ARCHIVE_OK ||
        archive_read_next_header(a, &entry) != ARCHIVE_OK) {
        if (feed.read_failed)
            return ZipReadStatus::truncated;
        *job->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    for (;;) {
        la_ssize_t n = archive_read_data(a, job->out, ZIPREAD_CHUNK);
        if (n == 0)
            return ZipReadStatus::ok;
        if (n < 0) {
            if (feed.read_failed)
                return ZipReadStatus::truncated;
            const char *why = archive_error_string(a);
            *job->error =
                std::string("invalid compressed data (") + (why != nullptr ? why : "PPMd") + ")";
            return ZipReadStatus::corrupt;
        }
        status = decode_emit(job, job->out, size_t(n));
        if (status != ZipReadStatus::ok)
            return status;
    }
}
