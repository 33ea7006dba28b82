// Reading one member's data: its compressed bytes read where its local header puts
// them, decrypted (WinZip AES here with tools/crypt; traditional PKWARE encryption through
// libzip), decoded here.
//
// Deflated members that fit ZIPREAD_WHOLE_CAP are inflated in one call of
// libdeflate (the fast path); larger ones go through ISA-L's inflate in pieces,
// so memory stays bounded whatever the archive declares. Stored members are copied
// in pieces. The other methods go to their decoders (zipread_decode.h) by method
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
#include "tools/reader/zipread_decode.h"
#include "tools/reader/le_bytes.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace
{

// Makes *buf hold at least size bytes (contents not kept); false when out of memory.
bool reserve(unsigned char **buf, size_t *cap, size_t size)
{
    if (*cap >= size && *buf != nullptr)
        return true;
    free(*buf);
    *buf = static_cast<unsigned char *>(malloc(size));
    *cap = *buf != nullptr ? size : 0;
    return *buf != nullptr;
}

// Frees a buffer larger than a streamed piece: what a whole member needed was taken
// from the shared budget for that member only.
void release_large(unsigned char **buf, size_t *cap)
{
    if (*cap > ZIPREAD_OUT_CHUNK) {
        free(*buf);
        *buf = nullptr;
        *cap = 0;
    }
}

constexpr size_t LOCAL_SIZE = 30;

struct Reader {
    ZipReader *reader;
    zip_file_t *file = nullptr; // traditional encryption, through libzip; null: read from fd
    uint64_t at = 0;            // from fd: where the bytes still to read begin, and how many
    uint64_t left = 0;
    std::string *error = nullptr;
    bool crc_failed = false;        // libzip checked the CRC itself and it differs
    WinzipAesStream *aes = nullptr; // WinZip AES: decrypts what is read from fd
    bool read_failed = false;       // the file could not be read (not the member's end)
};

// Reads up to length bytes; the count, or -1 on a read error.
int64_t read_some(Reader *r, unsigned char *buf, size_t length)
{
    if (r->file != nullptr) {
        zip_int64_t n = zip_fread(r->file, buf, length);
        if (n < 0) {
            *r->error = zip_error_strerror(zip_file_get_error(r->file));
            r->crc_failed = zip_error_code_zip(zip_file_get_error(r->file)) == ZIP_ER_CRC;
        }
        return n;
    }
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
        *r->error = "cannot decrypt (libcrypto failed)";
        r->read_failed = true;
        return -1;
    }
    r->at += length;
    r->left -= length;
    return int64_t(length);
}

// Where the member's data begins: past its local header, name and extra field. The data
// must lie within the file. ZR_OK, or ZR_TRUNCATED with *error.
ZipReadStatus find_data(uint64_t file_size, const ZipMember &m, Reader *r)
{
    unsigned char head[LOCAL_SIZE];
    bool small = m.comp_size <= ZIPREAD_SMALL; // else not worth the window
    if (small ? !zipread_reader_read(r->reader, head, LOCAL_SIZE, m.local_at)
              : !zipread_read_at(r->reader->archive->fd.get(), head, LOCAL_SIZE, m.local_at)) {
        *r->error = "the archive ends before the member's local header";
        return ZR_TRUNCATED;
    }
    uint64_t data_at = m.local_at + LOCAL_SIZE + get16(head + 26) + get16(head + 28);
    if (data_at > file_size || m.comp_size > file_size - data_at) {
        *r->error = "the archive ends inside the member";
        return ZR_TRUNCATED;
    }
    r->at = data_at;
    r->left = m.comp_size;
    return ZR_OK;
}

ZipReadStatus finish(uint64_t produced, uint32_t crc, const ZipMember &m, std::string *error)
{
    if (produced != m.size) {
        *error =
            "yields " + std::to_string(produced) + " bytes, declares " + std::to_string(m.size);
        return ZR_CORRUPT;
    }
    // AES members of the second kind (AE-2) carry no CRC (the walk made it 0): their
    // authentication code stands for it, checked by the caller.
    bool aes_without_crc = zipread_is_aes(m) && m.crc == 0;
    if (crc != m.crc && !aes_without_crc) {
        char buf[64];
        snprintf(buf, sizeof buf, "CRC-32 is %08x, declared %08x", crc, m.crc);
        *error = buf;
        return ZR_CRC;
    }
    return ZR_OK;
}

// Stored members: copy in pieces.
ZipReadStatus copy_stream(ZipReader *a, const ZipMember &m, Reader *r, ZipSink sink, void *context)
{
    if (!reserve(&a->in_buf, &a->in_cap, ZIPREAD_CHUNK)) {
        *r->error = "out of memory";
        return ZR_CORRUPT;
    }
    uint64_t produced = 0;
    uint32_t crc = 0;
    for (;;) {
        int64_t n = read_some(r, a->in_buf, ZIPREAD_CHUNK);
        if (n < 0)
            return ZR_TRUNCATED;
        if (n == 0)
            break;
        produced += uint64_t(n);
        if (produced > m.size) {
            *r->error = "yields more bytes than the " + std::to_string(m.size) + " it declares";
            return ZR_CORRUPT;
        }
        crc = libdeflate_crc32(crc, a->in_buf, size_t(n));
        if (sink != nullptr && sink(context, a->in_buf, size_t(n)) != 0)
            return ZR_SINK;
    }
    if (produced < m.size && m.method == ZIP_CM_STORE) {
        *r->error = "the archive ends inside the member";
        return ZR_TRUNCATED;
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
        return ZR_CORRUPT;
    }
    size_t have = 0;
    while (have < m.comp_size) {
        int64_t n = read_some(r, a->in_buf + have, size_t(m.comp_size) - have);
        if (n < 0)
            return ZR_TRUNCATED;
        if (n == 0 && m.encryption != ZIP_EM_NONE)
            break; // the declared size counts the cipher's header and trailer too
        if (n == 0) {
            *r->error = "the archive ends inside the member";
            return ZR_TRUNCATED;
        }
        have += size_t(n);
    }
    size_t in_used = 0, out_made = 0;
    libdeflate_result res = libdeflate_deflate_decompress_ex(
        a->inflater, a->in_buf, have, a->out_buf, size_t(m.size), &in_used, &out_made);
    if (res == LIBDEFLATE_INSUFFICIENT_SPACE) {
        *r->error = "yields more bytes than the " + std::to_string(m.size) + " it declares";
        return ZR_CORRUPT;
    }
    if (res != LIBDEFLATE_SUCCESS) {
        *r->error = "invalid compressed data";
        return ZR_CORRUPT;
    }
    uint32_t crc = libdeflate_crc32(0, a->out_buf, out_made);
    ZipReadStatus status = finish(out_made, crc, m, r->error);
    if (status != ZR_OK)
        return status;
    if (sink != nullptr && out_made > 0 && sink(context, a->out_buf, out_made) != 0)
        return ZR_SINK;
    return ZR_OK;
}

// Deflated member too large to hold: ISA-L's inflate in pieces (several times zlib's
// speed, with the same bounded memory).
ZipReadStatus inflate_stream(ZipReader *a, const ZipMember &m, Reader *r, ZipSink sink,
                             void *context)
{
    if (!reserve(&a->in_buf, &a->in_cap, ZIPREAD_CHUNK) ||
        !reserve(&a->out_buf, &a->out_cap, ZIPREAD_OUT_CHUNK)) {
        *r->error = "out of memory";
        return ZR_CORRUPT;
    }
    // The state holds the 32 KiB window and tables: too large for the stack.
    std::unique_ptr<inflate_state> zs(new (std::nothrow) inflate_state);
    if (!zs) {
        *r->error = "out of memory";
        return ZR_CORRUPT;
    }
    isal_inflate_init(zs.get());
    zs->crc_flag = ISAL_DEFLATE;
    uint64_t produced = 0;
    uint32_t crc = 0;
    bool input_done = false;
    while (zs->block_state != ISAL_BLOCK_FINISH) {
        if (zs->avail_in == 0 && !input_done) {
            int64_t n = read_some(r, a->in_buf, ZIPREAD_CHUNK);
            if (n < 0)
                return ZR_TRUNCATED;
            input_done = n == 0;
            zs->next_in = a->in_buf;
            zs->avail_in = uint32_t(n);
        }
        zs->next_out = a->out_buf;
        zs->avail_out = uint32_t(ZIPREAD_OUT_CHUNK);
        if (isal_inflate(zs.get()) != ISAL_DECOMP_OK) {
            *r->error = "invalid compressed data";
            return ZR_CORRUPT;
        }
        size_t made = ZIPREAD_OUT_CHUNK - zs->avail_out;
        if (made == 0 && zs->avail_in == 0 && input_done && zs->block_state != ISAL_BLOCK_FINISH) {
            *r->error = "the archive ends inside the member";
            return ZR_TRUNCATED;
        }
        produced += made;
        if (produced > m.size) {
            *r->error = "yields more bytes than the " + std::to_string(m.size) + " it declares";
            return ZR_CORRUPT;
        }
        crc = libdeflate_crc32(crc, a->out_buf, made);
        if (made > 0 && sink != nullptr && sink(context, a->out_buf, made) != 0)
            return ZR_SINK;
    }
    return finish(produced, crc, m, r->error);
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
        return ZR_CORRUPT;
    }
    DecodeJob job{&m, read_for_decoder, r,   a->in_buf, a->out_buf, sink, context, 0,
                  0,  r->error,         hold};
    ZipReadStatus status = zipread_decode(&job);
    if (status != ZR_OK)
        return status;
    return finish(job.produced, job.crc, m, r->error);
}

// WinZip AES: the salt and verifier in front of the data, and the keys of a password
// whose verifier they match. Moves *r past them and leaves out the authentication code
// at the end. ZR_OK, ZR_ENCRYPTED (no password fits), ZR_CRC (too short to hold what
// the cipher adds), ZR_TRUNCATED or ZR_CORRUPT, with *r->error.
ZipReadStatus aes_keys(const ZipMember &m, Reader *r, WinzipAesKeys *keys)
{
    AesStrength strength = zipread_aes_strength(m);
    size_t salt_length = winzip_aes_salt_length(strength);
    if (r->left < winzip_aes_overhead(strength)) {
        *r->error = "too short to hold its AES salt and authentication code (damaged)";
        return ZR_CRC;
    }
    ZipReader *reader = r->reader;
    if (reader->aes_keys_at == m.local_at) {
        *keys = reader->aes_keys;
    } else {
        unsigned char head[WINZIP_AES_MAX_SALT + WINZIP_AES_VERIFIER_LENGTH];
        if (!zipread_reader_read(reader, head, salt_length + WINZIP_AES_VERIFIER_LENGTH, r->at)) {
            *r->error = "the archive ends inside the member";
            return ZR_TRUNCATED;
        }
        ZipReadStatus status = zipread_aes_keys(m, head, head + salt_length, keys, r->error);
        if (status != ZR_OK)
            return status;
        reader->aes_keys = *keys;
        reader->aes_keys_at = m.local_at;
    }
    r->at += salt_length + WINZIP_AES_VERIFIER_LENGTH;
    r->left -= winzip_aes_overhead(strength);
    return ZR_OK;
}

// Finds the keys and starts decrypting with them.
ZipReadStatus aes_begin(const ZipMember &m, Reader *r, WinzipAesStream *stream)
{
    WinzipAesKeys keys;
    ZipReadStatus status = aes_keys(m, r, &keys);
    if (status != ZR_OK)
        return status;
    if (!winzip_aes_start(stream, keys, AesDirection::decrypt)) {
        *r->error = "cannot decrypt (libcrypto failed)";
        return ZR_CORRUPT;
    }
    r->aes = stream;
    return ZR_OK;
}

// Reads what the decoder left of the member's data (a decoder stops at its stream's end,
// a damaged member may stop it sooner), then compares the authentication code stored
// after the data with the one computed. ZR_OK when they match; ZR_CRC when not;
// ZR_TRUNCATED when the file cannot be read.
ZipReadStatus aes_end(ZipReader *a, Reader *r, std::string *error)
{
    std::string read_error;
    r->error = &read_error;
    if (r->left > 0 && !reserve(&a->in_buf, &a->in_cap, ZIPREAD_CHUNK)) {
        *error = "out of memory";
        return ZR_CORRUPT;
    }
    while (r->left > 0) {
        if (read_some(r, a->in_buf, ZIPREAD_CHUNK) < 0) {
            *error = read_error;
            return ZR_TRUNCATED;
        }
    }
    unsigned char computed[WINZIP_AES_CODE_LENGTH], stored[WINZIP_AES_CODE_LENGTH];
    if (!winzip_aes_finish(r->aes, computed)) {
        *error = "cannot decrypt (libcrypto failed)";
        return ZR_CORRUPT;
    }
    if (!zipread_reader_read(r->reader, stored, WINZIP_AES_CODE_LENGTH, r->at)) {
        *error = "the archive ends inside the member";
        return ZR_TRUNCATED;
    }
    if (!winzip_aes_code_matches(computed, stored)) {
        *error = "the data's authentication code differs (damaged or altered)";
        return ZR_CRC;
    }
    return ZR_OK;
}

} // namespace

bool zipread_is_aes(const ZipMember &m)
{
    return m.encryption == ZIP_EM_AES_128 || m.encryption == ZIP_EM_AES_192 ||
           m.encryption == ZIP_EM_AES_256;
}

ZipReadStatus zipread_member(ZipReader *a, const ZipMember &m, ZipSink sink, void *context,
                             std::string *error)
{
    error->clear();
    if (!zipread_method_supported(m.method)) {
        *error = "unsupported compression method " + std::to_string(m.method) + " (" +
                 zipread_method_name(m.method) + ")";
        return ZR_UNSUPPORTED;
    }
    Reader r;
    r.reader = a;
    r.error = error;
    ZipReadStatus status;
    WinzipAesStream aes;
    if (m.encryption != ZIP_EM_NONE && !zipread_is_aes(m)) {
        r.file = zipread_open_encrypted(a, m, &status, error);
        if (r.file == nullptr)
            return status;
    } else {
        status = find_data(a->archive->layout.file_size, m, &r);
        if (status == ZR_OK && zipread_is_aes(m))
            status = aes_begin(m, &r, &aes);
        if (status != ZR_OK)
            return status;
    }
    // What the member takes of the shared budget; given back after its buffers are freed.
    DecodeBudgetHold hold;
    if (m.method == ZIP_CM_DEFLATE && m.size <= ZIPREAD_WHOLE_CAP &&
        m.comp_size <= ZIPREAD_WHOLE_CAP) {
        hold.bytes = m.comp_size + m.size + 2; // within the budget: the take cannot fail
        decode_budget_take(hold.bytes);
        status = inflate_whole(a, m, &r, sink, context);
    } else if (m.method == ZIP_CM_DEFLATE)
        status = inflate_stream(a, m, &r, sink, context);
    else if (m.method == ZIP_CM_STORE)
        status = copy_stream(a, m, &r, sink, context);
    else
        status = decode_other(a, m, &r, sink, context, &hold);
    if (r.file != nullptr)
        zip_fclose(r.file);
    if (status == ZR_TRUNCATED && r.crc_failed) {
        *error = "the data's CRC-32 differs from the declared one";
        status = ZR_CRC;
    }
    // Whatever the decoder made of it, an AES member stands or falls by its code: one
    // that differs names the real fault (a damaged member confuses its decoder too).
    if (r.aes != nullptr && status != ZR_SINK && !r.read_failed) {
        std::string why;
        ZipReadStatus authentic = aes_end(a, &r, &why);
        if (authentic != ZR_OK) {
            status = authentic;
            *error = why;
        }
    }
    if (m.encryption != ZIP_EM_NONE && !zipread_is_aes(m) &&
        (status == ZR_CRC || status == ZR_CORRUPT))
        *error += " (or a wrong password)";
    // Keep no buffer larger than one piece once a large member is done.
    release_large(&a->in_buf, &a->in_cap);
    release_large(&a->out_buf, &a->out_cap);
    return status;
}

const char *zipread_status_text(ZipReadStatus status)
{
    switch (status) {
    case ZR_OK:
        return "ok";
    case ZR_CRC:
        return "CRC error";
    case ZR_CORRUPT:
        return "corrupt data";
    case ZR_TRUNCATED:
        return "cannot read the data";
    case ZR_UNSUPPORTED:
        return "unsupported method";
    case ZR_ENCRYPTED:
        return "encrypted";
    case ZR_SINK:
        return "write error";
    case ZR_MEMORY:
        return "too large to decode";
    }
    return "error";
}

ZipReadStatus zipread_unlock(ZipReader *a, const ZipMember &m, std::string *error)
{
    if (m.encryption == ZIP_EM_NONE)
        return ZR_OK;
    ZipReadStatus status;
    if (zipread_is_aes(m)) {
        Reader r;
        r.reader = a;
        r.error = error;
        status = find_data(a->archive->layout.file_size, m, &r);
        WinzipAesKeys keys;
        return status == ZR_OK ? aes_keys(m, &r, &keys) : status;
    }
    zip_file_t *file = zipread_open_encrypted(a, m, &status, error);
    if (file == nullptr)
        return status;
    zip_fclose(file);
    return ZR_OK;
}
