// Reading one member's data: its compressed bytes read where its local header puts
// them, decrypted (WinZip AES and traditional encryption with tools/crypt), decoded here.
//
// Deflated members that fit ZIPREAD_WHOLE_CAP are inflated in one call of
// libdeflate (the fast path); larger ones go to the streamed inflate (decode_inflate),
// so memory stays bounded whatever the archive declares. Stored members are copied
// in pieces. The other methods go to their decoders (zipread_decode_private.h) by method
// number. Every path checks that the member yields exactly its declared size and CRC-32.
//
// Memory: a reader keeps two buffers of at most 1 MiB each between members. A member
// inflated whole, and every decoder with a window, dictionary or model, first takes
// what it needs from the budget all readers share (decode_budget.h) and gives it back
// once the member is done, so threads that meet large members at once take turns.
// A WinZip AES member is read to the end of its data whatever its decoder needed, and its
// authentication code compared, before the member counts as read: a damaged or forged
// member fails here even where its method's decoder stopped early (bzip2, LZMA, PPMd stop
// at their stream's end) or its CRC is not stored (AE-2).
#include "tools/reader/zipread.h"
#include "base/io_full.h"
#include "tools/reader/zipread_decode_private.h"
#include "tools/reader/le_bytes.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace
{

// Makes *buf hold at least size bytes (contents not kept); false when out of memory.
bool reserve(std::unique_ptr<unsigned char[]> *buf, size_t *cap, size_t size)
{
    if (*cap >= size && *buf != nullptr)
        return true;
    buf->reset(); // the old one goes first: both need not fit at once
    buf->reset(new (std::nothrow) unsigned char[size]);
    *cap = *buf != nullptr ? size : 0;
    return *buf != nullptr;
}

// Frees a buffer larger than a streamed piece: what a whole member needed was taken
// from the shared budget for that member only.
void release_large(std::unique_ptr<unsigned char[]> *buf, size_t *cap)
{
    if (*cap > ZIPREAD_OUT_CHUNK) {
        buf->reset();
        *cap = 0;
    }
}

constexpr size_t LOCAL_SIZE = 30;

struct Reader {
    ZipReader *reader;
    uint64_t at = 0; // where the bytes still to read begin, and how many
    uint64_t left = 0;
    uint16_t dos_time = 0; // the local header's DOS time (a traditional header's check)
    std::string *error = nullptr;
    WinzipAesStream *aes = nullptr; // WinZip AES: decrypts what is read
    bool traditional = false;       // traditional encryption: decrypts with keys
    ZipCryptoKeys keys{};
    bool read_failed = false; // the file could not be read (not the member's end)
};

// Reads up to length bytes; the count, or -1 on a read error.
int64_t read_some(Reader *r, unsigned char *buf, size_t length)
{
    if (length > r->left)
        length = size_t(r->left);
    if (length == 0)
        return 0;
    if (!zipread_reader_read(r->reader, buf, length, r->at)) {
        *r->error = "the archive ends inside the member";
        r->read_failed = true;
        return -1;
    }
    if (r->aes != nullptr && !winzip_aes_update(r->aes, buf, length)) {
        *r->error = "cannot decrypt (the cipher failed)";
        r->read_failed = true;
        return -1;
    }
    if (r->traditional)
        zipcrypto_decrypt(&r->keys, buf, length);
    r->at += length;
    r->left -= length;
    return int64_t(length);
}

// Where the member's data begins: past its local header, name and extra field. The data
// must lie within the file. ZipReadStatus::ok, or ZipReadStatus::truncated with *error.
ZipReadStatus find_data(uint64_t file_size, const ZipMember &m, Reader *r)
{
    unsigned char head[LOCAL_SIZE];
    bool small = m.comp_size <= ZIPREAD_SMALL; // else not worth the window
    if (small ? !zipread_reader_read(r->reader, head, LOCAL_SIZE, m.local_at)
              : !pread_full(r->reader->archive->fd.get(), head, LOCAL_SIZE, m.local_at)) {
        *r->error = "the archive ends before the member's local header";
        return ZipReadStatus::truncated;
    }
    uint64_t data_at = m.local_at + LOCAL_SIZE + get16(head + 26) + get16(head + 28);
    if (data_at > file_size || m.comp_size > file_size - data_at) {
        *r->error = "the archive ends inside the member";
        return ZipReadStatus::truncated;
    }
    r->at = data_at;
    r->left = m.comp_size;
    r->dos_time = get16(head + 10);
    return ZipReadStatus::ok;
}

ZipReadStatus finish(uint64_t produced, uint32_t crc, const ZipMember &m, std::string *error)
{
    if (produced != m.size) {
        *error =
            "yields " + std::to_string(produced) + " bytes, declares " + std::to_string(m.size);
        return ZipReadStatus::corrupt;
    }
    // AES members of the second kind (AE-2) carry no CRC (the walk made it 0): their
    // authentication code stands for it, checked by the caller.
    bool aes_without_crc = zipread_is_aes(m) && m.crc == 0;
    if (crc != m.crc && !aes_without_crc) {
        char buf[64];
        snprintf(buf, sizeof buf, "CRC-32 is %08x, declared %08x", crc, m.crc);
        *error = buf;
        return ZipReadStatus::crc;
    }
    return ZipReadStatus::ok;
}

// Stored members: copy in pieces.
ZipReadStatus copy_stream(ZipReader *a, const ZipMember &m, Reader *r, ZipSink sink, void *context)
{
    if (!reserve(&a->in_buf, &a->in_cap, ZIPREAD_CHUNK)) {
        *r->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    uint64_t produced = 0;
    uint32_t crc = 0;
    for (;;) {
        int64_t n = read_some(r, a->in_buf.get(), ZIPREAD_CHUNK);
        if (n < 0)
            return ZipReadStatus::truncated;
        if (n == 0)
            break;
        produced += uint64_t(n);
        if (produced > m.size) {
            *r->error = "yields more bytes than the " + std::to_string(m.size) + " it declares";
            return ZipReadStatus::corrupt;
        }
        crc = libdeflate_crc32(crc, a->in_buf.get(), size_t(n));
        if (sink != nullptr && sink(context, a->in_buf.get(), size_t(n)) != 0)
            return ZipReadStatus::sink;
    }
    if (produced < m.size && m.method == ZIP_METHOD_STORED) {
        *r->error = "the archive ends inside the member";
        return ZipReadStatus::truncated;
    }
    return finish(produced, crc, m, r->error);
}

// Deflated member small enough to hold: one libdeflate call.
ZipReadStatus inflate_whole(ZipReader *a, const ZipMember &m, Reader *r, ZipSink sink,
                            void *context)
{
    // Both sizes are at most ZIPREAD_WHOLE_CAP here, so the buffers are bounded (and
    // taken from the shared budget by the caller).
    if (!reserve(&a->in_buf, &a->in_cap, size_t(m.comp_size) + 1) ||
        !reserve(&a->out_buf, &a->out_cap, size_t(m.size) + 1)) {
        *r->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    size_t have = 0;
    while (have < m.comp_size) {
        int64_t n = read_some(r, a->in_buf.get() + have, size_t(m.comp_size) - have);
        if (n < 0)
            return ZipReadStatus::truncated;
        if (n == 0 && m.encryption != ZipEncryption::none)
            break; // the declared size counts the cipher's header and trailer too
        if (n == 0) {
            *r->error = "the archive ends inside the member";
            return ZipReadStatus::truncated;
        }
        have += size_t(n);
    }
    size_t in_used = 0, out_made = 0;
    libdeflate_result res =
        libdeflate_deflate_decompress_ex(a->inflater.get(), a->in_buf.get(), have, a->out_buf.get(),
                                         size_t(m.size), &in_used, &out_made);
    if (res == LIBDEFLATE_INSUFFICIENT_SPACE) {
        *r->error = "yields more bytes than the " + std::to_string(m.size) + " it declares";
        return ZipReadStatus::corrupt;
    }
    if (res != LIBDEFLATE_SUCCESS) {
        *r->error = "invalid compressed data";
        return ZipReadStatus::corrupt;
    }
    uint32_t crc = libdeflate_crc32(0, a->out_buf.get(), out_made);
    ZipReadStatus status = finish(out_made, crc, m, r->error);
    if (status != ZipReadStatus::ok)
        return status;
    if (sink != nullptr && out_made > 0 && sink(context, a->out_buf.get(), out_made) != 0)
        return ZipReadStatus::sink;
    return ZipReadStatus::ok;
}

int64_t read_for_decoder(void *context, unsigned char *buf, size_t length)
{
    return read_some(static_cast<Reader *>(context), buf, length);
}

// Any other method: its decoder, fed in pieces.
ZipReadStatus decode_other(ZipReader *a, const ZipMember &m, Reader *r, ZipSink sink, void *context,
                           DecodeBudgetHold *hold)
{
    if (!reserve(&a->in_buf, &a->in_cap, ZIPREAD_CHUNK) ||
        !reserve(&a->out_buf, &a->out_cap, ZIPREAD_CHUNK)) {
        *r->error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    DecodeJob job{&m, read_for_decoder, r,   a->in_buf.get(), a->out_buf.get(), sink, context, 0,
                  0,  r->error,         hold};
    ZipReadStatus status = zipread_decode(&job);
    if (status != ZipReadStatus::ok)
        return status;
    return finish(job.produced, job.crc, m, r->error);
}

// WinZip AES: the salt and verifier in front of the data, and the keys of a password
// whose verifier they match. Moves *r past them and leaves out the authentication code
// at the end. ZipReadStatus::ok, ZipReadStatus::encrypted (no password fits), ZipReadStatus::crc
// (too short to hold what the cipher adds), ZipReadStatus::truncated or ZipReadStatus::corrupt,
// with *r->error.
ZipReadStatus aes_keys(const ZipMember &m, Reader *r, WinzipAesKeys *keys)
{
    AesStrength strength = zipread_aes_strength(m);
    size_t salt_length = winzip_aes_salt_length(strength);
    if (r->left < winzip_aes_overhead(strength)) {
        *r->error = "too short to hold its AES salt and authentication code (damaged)";
        return ZipReadStatus::crc;
    }
    ZipReader *reader = r->reader;
    if (reader->aes_keys_at == m.local_at) {
        *keys = reader->aes_keys;
    } else {
        unsigned char head[WINZIP_AES_MAX_SALT + WINZIP_AES_VERIFIER_LENGTH];
        if (!zipread_reader_read(reader, head, salt_length + WINZIP_AES_VERIFIER_LENGTH, r->at)) {
            *r->error = "the archive ends inside the member";
            return ZipReadStatus::truncated;
        }
        ZipReadStatus status = zipread_aes_keys(m, head, head + salt_length, keys, r->error);
        if (status != ZipReadStatus::ok)
            return status;
        reader->aes_keys = *keys;
        reader->aes_keys_at = m.local_at;
    }
    r->at += salt_length + WINZIP_AES_VERIFIER_LENGTH;
    r->left -= winzip_aes_overhead(strength);
    return ZipReadStatus::ok;
}

// Traditional encryption: the 12-byte header in front of the data and the keys of a
// password whose check byte it matches; then decrypts what is read with them. Moves *r
// past the header. ZipReadStatus::ok, ZipReadStatus::encrypted (no password fits),
// ZipReadStatus::crc (too short to hold the header) or ZipReadStatus::truncated, with
// *r->error.
ZipReadStatus traditional_begin(const ZipMember &m, Reader *r)
{
    if (r->left < ZIPCRYPTO_HEADER_LENGTH) {
        *r->error = "too short to hold its encryption header (damaged)";
        return ZipReadStatus::crc;
    }
    unsigned char header[ZIPCRYPTO_HEADER_LENGTH];
    if (!zipread_reader_read(r->reader, header, sizeof header, r->at)) {
        *r->error = "the archive ends inside the member";
        return ZipReadStatus::truncated;
    }
    uint8_t check = zipcrypto_check_byte(m.flags, m.stored_crc, r->dos_time);
    ZipReadStatus status = zipread_traditional_keys(m, header, check, &r->keys, r->error);
    if (status != ZipReadStatus::ok)
        return status;
    r->at += ZIPCRYPTO_HEADER_LENGTH;
    r->left -= ZIPCRYPTO_HEADER_LENGTH;
    r->traditional = true;
    return ZipReadStatus::ok;
}

// Finds the keys and starts decrypting with them.
ZipReadStatus aes_begin(const ZipMember &m, Reader *r, WinzipAesStream *stream)
{
    WinzipAesKeys keys;
    ZipReadStatus status = aes_keys(m, r, &keys);
    if (status != ZipReadStatus::ok)
        return status;
    if (!winzip_aes_start(stream, keys, AesDirection::decrypt)) {
        *r->error = "cannot decrypt (the cipher failed)";
        return ZipReadStatus::corrupt;
    }
    r->aes = stream;
    return ZipReadStatus::ok;
}

// Starts decrypting an encrypted member's data as r reads it (with stream for AES; null:
// only its keys are sought and checked). ZipReadStatus::ok at once when it is not
// encrypted; ZipReadStatus::encrypted for a cipher this reader lacks; else as
// traditional_begin and aes_begin.
ZipReadStatus cipher_begin(const ZipMember &m, Reader *r, WinzipAesStream *stream)
{
    WinzipAesKeys keys;
    switch (m.encryption) {
    case ZipEncryption::none:
        return ZipReadStatus::ok;
    case ZipEncryption::unknown:
        *r->error = "encrypted with a method this program does not know (strong encryption)";
        return ZipReadStatus::encrypted;
    case ZipEncryption::traditional:
        return traditional_begin(m, r);
    case ZipEncryption::aes128:
    case ZipEncryption::aes192:
    case ZipEncryption::aes256:
        return stream != nullptr ? aes_begin(m, r, stream) : aes_keys(m, r, &keys);
    }
    return ZipReadStatus::encrypted;
}

// Reads what the decoder left of the member's data (a decoder stops at its stream's end,
// a damaged member may stop it sooner), then compares the authentication code stored
// after the data with the one computed. ZipReadStatus::ok when they match; ZipReadStatus::crc when
// not; ZipReadStatus::truncated when the file cannot be read.
ZipReadStatus aes_end(ZipReader *a, Reader *r, std::string *error)
{
    std::string read_error;
    r->error = &read_error;
    if (r->left > 0 && !reserve(&a->in_buf, &a->in_cap, ZIPREAD_CHUNK)) {
        *error = "out of memory";
        return ZipReadStatus::corrupt;
    }
    while (r->left > 0) {
        if (read_some(r, a->in_buf.get(), ZIPREAD_CHUNK) < 0) {
            *error = read_error;
            return ZipReadStatus::truncated;
        }
    }
    unsigned char computed[WINZIP_AES_CODE_LENGTH], stored[WINZIP_AES_CODE_LENGTH];
    if (!winzip_aes_finish(r->aes, computed)) {
        *error = "cannot decrypt (the cipher failed)";
        return ZipReadStatus::corrupt;
    }
    if (!zipread_reader_read(r->reader, stored, WINZIP_AES_CODE_LENGTH, r->at)) {
        *error = "the archive ends inside the member";
        return ZipReadStatus::truncated;
    }
    if (!winzip_aes_code_matches(computed, stored)) {
        *error = "the data's authentication code differs (damaged or altered)";
        return ZipReadStatus::crc;
    }
    return ZipReadStatus::ok;
}

} // namespace

bool zipread_is_aes(const ZipMember &m)
{
    return m.encryption == ZipEncryption::aes128 || m.encryption == ZipEncryption::aes192 ||
           m.encryption == ZipEncryption::aes256;
}

ZipReadStatus zipread_member(ZipReader *a, const ZipMember &m, ZipSink sink, void *context,
                             std::string *error)
{
    error->clear();
    if (!zipread_method_supported(m.method)) {
        *error = "unsupported compression method " + std::to_string(m.method) + " (" +
                 zipread_method_name(m.method) + ")";
        return ZipReadStatus::unsupported;
    }
    Reader r;
    r.reader = a;
    r.error = error;
    ZipReadStatus status;
    WinzipAesStream aes;
    status = find_data(a->archive->layout.file_size, m, &r);
    if (status == ZipReadStatus::ok)
        status = cipher_begin(m, &r, &aes);
    if (status != ZipReadStatus::ok)
        return status;
    // What the member takes of the shared budget; given back after its buffers are freed.
    DecodeBudgetHold hold;
    if (m.method == ZIP_METHOD_DEFLATED && m.size <= ZIPREAD_WHOLE_CAP &&
        m.comp_size <= ZIPREAD_WHOLE_CAP) {
        hold.bytes = m.comp_size + m.size + 2; // within the budget: the take cannot fail
        decode_budget_take(hold.bytes);
        status = inflate_whole(a, m, &r, sink, context);
    } else if (m.method == ZIP_METHOD_STORED)
        status = copy_stream(a, m, &r, sink, context);
    else
        status = decode_other(a, m, &r, sink, context, &hold);
    // Whatever the decoder made of it, an AES member stands or falls by its code: one
    // that differs names the real fault (a damaged member confuses its decoder too).
    if (r.aes != nullptr && status != ZipReadStatus::sink && !r.read_failed) {
        std::string why;
        ZipReadStatus authentic = aes_end(a, &r, &why);
        if (authentic != ZipReadStatus::ok) {
            status = authentic;
            *error = why;
        }
    }
    if (r.traditional && (status == ZipReadStatus::crc || status == ZipReadStatus::corrupt))
        *error += " (or a wrong password)";
    // Keep no buffer larger than one piece once a large member is done.
    release_large(&a->in_buf, &a->in_cap);
    release_large(&a->out_buf, &a->out_cap);
    return status;
}

const char *zipread_status_text(ZipReadStatus status)
{
    switch (status) {
    case ZipReadStatus::ok:
        return "ok";
    case ZipReadStatus::crc:
        return "CRC error";
    case ZipReadStatus::corrupt:
        return "corrupt data";
    case ZipReadStatus::truncated:
        return "cannot read the data";
    case ZipReadStatus::unsupported:
        return "unsupported method";
    case ZipReadStatus::encrypted:
        return "encrypted";
    case ZipReadStatus::sink:
        return "write error";
    case ZipReadStatus::memory:
        return "too large to decode";
    }
    return "error";
}

ZipReadStatus zipread_unlock(ZipReader *a, const ZipMember &m, std::string *error)
{
    if (m.encryption == ZipEncryption::none)
        return ZipReadStatus::ok;
    Reader r;
    r.reader = a;
    r.error = error;
    ZipReadStatus status = find_data(a->archive->layout.file_size, m, &r);
    return status == ZipReadStatus::ok ? cipher_begin(m, &r, nullptr) : status;
}
