// WinZip AES on Nettle: PBKDF2-HMAC-SHA1 for the keys, AES over a run of little-endian
// counter blocks for the keystream (many blocks per call, so AES-NI works on them side
// by side where the processor has it: Debian's Nettle chooses at run time), HMAC-SHA1
// over the encrypted bytes for the authentication code.
//
// PBKDF2 runs on Nettle's SHA-1 block function with the HMAC pads hashed once: each of
// its thousands of rounds is two runs of the block function over a block laid out once,
// the 20-byte digest already padded to a block, with no buffering or padding per round
// (an archive of small members makes one key per member, each with its own salt).
#include "tools/crypt/winzip_aes.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha1.h>
#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

// What a stream holds of Nettle: the AES key schedule of its strength and the HMAC state.
struct WinzipAesCipher {
    AesStrength strength;
    union {
        aes128_ctx aes128;
        aes192_ctx aes192;
        aes256_ctx aes256;
    };
    hmac_sha1_ctx mac;
};

namespace
{

constexpr size_t BLOCK = 16;

// Makes the next KEYSTREAM bytes of keystream: counter blocks n+1, n+2, ... each
// little-endian in its first 8 bytes (the upper 8 stay 0: no member has 2^64 blocks).
void refill(WinzipAesStream *s)
{
    unsigned char *c = s->counters;
    for (size_t i = 0; i < WinzipAesStream::KEYSTREAM; i += BLOCK) {
        uint64_t n = ++s->counter;
        if constexpr (std::endian::native == std::endian::little) {
            memcpy(c + i, &n, 8);
        } else {
            for (size_t b = 0; b < 8; b++)
                c[i + b] = static_cast<unsigned char>(n >> (8 * b));
        }
    }
    WinzipAesCipher &k = *s->cipher;
    const size_t length = WinzipAesStream::KEYSTREAM;
    switch (k.strength) {
    case AesStrength::aes128:
        aes128_encrypt(&k.aes128, length, s->keystream, s->counters);
        break;
    case AesStrength::aes192:
        aes192_encrypt(&k.aes192, length, s->keystream, s->counters);
        break;
    case AesStrength::aes256:
        aes256_encrypt(&k.aes256, length, s->keystream, s->counters);
        break;
    }
    s->used = 0;
}

// data ^= keystream, for length bytes of both.
void xor_into(unsigned char *data, const unsigned char *key, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t d, k;
        memcpy(&d, data + i, 8);
        memcpy(&k, key + i, 8);
        d ^= k;
        memcpy(data + i, &d, 8);
    }
    for (; i < length; i++)
        data[i] ^= key[i];
}

// SHA-1's starting state.
constexpr uint32_t SHA1_START[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// The state after one block (a HMAC pad) from the start.
void sha1_first_block(const unsigned char *block, uint32_t *state)
{
    memcpy(state, SHA1_START, sizeof SHA1_START);
    nettle_sha1_compress(state, block);
}

// The SHA-1 digest of one more block after state (a hash of the HMAC pad), the block
// being a previous digest already padded: 20 big-endian bytes into digest. work is
// scratch space (the caller wipes it once done).
void sha1_last_block(const uint32_t *state, const unsigned char *block, unsigned char *digest,
                     uint32_t *work)
{
    memcpy(work, state, 5 * sizeof(uint32_t));
    nettle_sha1_compress(work, block);
    for (size_t i = 0; i < 5; i++) {
        digest[4 * i] = static_cast<unsigned char>(work[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(work[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(work[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(work[i]);
    }
}

// The SHA-1 of a pad block followed by length bytes of data (the first digest of each
// block of PBKDF2, whose salt has any length), into digest.
void sha1_after_pad(const unsigned char *pad, const unsigned char *data, size_t length,
                    const unsigned char *more, size_t more_length, unsigned char *digest)
{
    sha1_ctx c;
    sha1_init(&c);
    sha1_update(&c, SHA1_BLOCK_SIZE, pad);
    sha1_update(&c, length, data);
    sha1_update(&c, more_length, more);
    sha1_digest(&c, SHA1_DIGEST_SIZE, digest);
    explicit_bzero(&c, sizeof c);
}

} // namespace

size_t winzip_aes_salt_length(AesStrength strength)
{
    return 4 + 4 * size_t(strength);
}

size_t winzip_aes_key_length(AesStrength strength)
{
    return 8 + 8 * size_t(strength);
}

size_t winzip_aes_overhead(AesStrength strength)
{
    return winzip_aes_salt_length(strength) + WINZIP_AES_VERIFIER_LENGTH + WINZIP_AES_CODE_LENGTH;
}

bool winzip_aes_pbkdf2_sha1(std::string_view password, const unsigned char *salt,
                            size_t salt_length, unsigned iterations, unsigned char *out,
                            size_t out_length)
{
    if (iterations == 0)
        return false;
    // The HMAC key: the password, hashed first when longer than a SHA-1 block.
    unsigned char key[SHA1_BLOCK_SIZE] = {};
    if (password.size() > SHA1_BLOCK_SIZE) {
        sha1_ctx c;
        sha1_init(&c);
        sha1_update(&c, password.size(), reinterpret_cast<const uint8_t *>(password.data()));
        sha1_digest(&c, SHA1_DIGEST_SIZE, key);
    } else {
        memcpy(key, password.data(), password.size());
    }
    unsigned char inner_pad[SHA1_BLOCK_SIZE], outer_pad[SHA1_BLOCK_SIZE];
    for (size_t i = 0; i < SHA1_BLOCK_SIZE; i++) {
        inner_pad[i] = key[i] ^ 0x36;
        outer_pad[i] = key[i] ^ 0x5c;
    }
    uint32_t inner[5], outer[5], work[5];
    sha1_first_block(inner_pad, inner);
    sha1_first_block(outer_pad, outer);
    // A digest as the last block of a hash that began with a pad's block: the 20 bytes,
    // 0x80, zeros, and the length in bits of pad and digest (84 bytes: 672 bits).
    unsigned char inner_block[SHA1_BLOCK_SIZE] = {}, outer_block[SHA1_BLOCK_SIZE] = {};
    for (unsigned char *b : {inner_block, outer_block}) {
        b[SHA1_DIGEST_SIZE] = 0x80;
        b[SHA1_BLOCK_SIZE - 2] = (SHA1_BLOCK_SIZE + SHA1_DIGEST_SIZE) * 8 >> 8;
        b[SHA1_BLOCK_SIZE - 1] = (SHA1_BLOCK_SIZE + SHA1_DIGEST_SIZE) * 8 & 0xFF;
    }
    for (uint32_t block = 1; out_length > 0; block++) {
        unsigned char u[SHA1_DIGEST_SIZE], t[SHA1_DIGEST_SIZE];
        unsigned char number[4] = {
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        sha1_after_pad(inner_pad, salt, salt_length, number, 4, u);
        sha1_after_pad(outer_pad, u, SHA1_DIGEST_SIZE, nullptr, 0, u);
        memcpy(t, u, SHA1_DIGEST_SIZE);
        memcpy(inner_block, u, SHA1_DIGEST_SIZE);
        for (unsigned round = 1; round < iterations; round++) {
            // U = HMAC(U): the inner hash's digest goes straight into the outer block,
            // the outer one's back into the inner block for the next round.
            sha1_last_block(inner, inner_block, outer_block, work);
            sha1_last_block(outer, outer_block, inner_block, work);
            for (size_t i = 0; i < SHA1_DIGEST_SIZE; i++)
                t[i] ^= inner_block[i];
        }
        size_t n = out_length < SHA1_DIGEST_SIZE ? out_length : SHA1_DIGEST_SIZE;
        memcpy(out, t, n);
        out += n;
        out_length -= n;
        explicit_bzero(u, sizeof u);
        explicit_bzero(t, sizeof t);
    }
    explicit_bzero(key, sizeof key);
    explicit_bzero(inner_pad, sizeof inner_pad);
    explicit_bzero(outer_pad, sizeof outer_pad);
    explicit_bzero(inner_block, sizeof inner_block);
    explicit_bzero(outer_block, sizeof outer_block);
    explicit_bzero(inner, sizeof inner);
    explicit_bzero(outer, sizeof outer);
    explicit_bzero(work, sizeof work);
    return true;
}

bool winzip_aes_derive(std::string_view password, AesStrength strength, const unsigned char *salt,
                       WinzipAesKeys *keys)
{
    size_t key_length = winzip_aes_key_length(strength);
    unsigned char derived[2 * WINZIP_AES_MAX_KEY + WINZIP_AES_VERIFIER_LENGTH];
    size_t length = 2 * key_length + WINZIP_AES_VERIFIER_LENGTH;
    if (!winzip_aes_pbkdf2_sha1(password, salt, winzip_aes_salt_length(strength),
                                WINZIP_AES_ITERATIONS, derived, length))
        return false;
    keys->strength = strength;
    memset(keys->cipher_key, 0, sizeof keys->cipher_key);
    memset(keys->mac_key, 0, sizeof keys->mac_key);
    memcpy(keys->cipher_key, derived, key_length);
    memcpy(keys->mac_key, derived + key_length, key_length);
    memcpy(keys->verifier, derived + 2 * key_length, WINZIP_AES_VERIFIER_LENGTH);
    explicit_bzero(derived, sizeof derived);
    return true;
}

bool winzip_aes_verifier_matches(const WinzipAesKeys &keys, const unsigned char *stored)
{
    return keys.verifier[0] == stored[0] && keys.verifier[1] == stored[1];
}

bool winzip_aes_make_salt(AesStrength strength, unsigned char *salt)
{
    // Straight from the kernel's random source: it waits only until the source is
    // seeded at boot, and a salt is at most 16 bytes, which it never cuts short.
    size_t length = winzip_aes_salt_length(strength), got = 0;
    while (got < length) {
        ssize_t n = getrandom(salt + got, length - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool winzip_aes_code_matches(const unsigned char *code, const unsigned char *expected)
{
    return memeql_sec(code, expected, WINZIP_AES_CODE_LENGTH) != 0;
}

WinzipAesStream::~WinzipAesStream()
{
    // Keystream is made only once the stream is started: one never started (every member
    // that is not AES has one on its way) has none to wipe.
    if (cipher != nullptr) {
        explicit_bzero(cipher, sizeof *cipher);
        explicit_bzero(keystream, sizeof keystream);
    }
    delete cipher;
}

bool winzip_aes_start(WinzipAesStream *s, const WinzipAesKeys &keys, AesDirection direction)
{
    if (s->cipher == nullptr)
        s->cipher = new (std::nothrow) WinzipAesCipher;
    if (s->cipher == nullptr)
        return false;
    WinzipAesCipher &k = *s->cipher;
    k.strength = keys.strength;
    switch (keys.strength) {
    case AesStrength::aes128:
        aes128_set_encrypt_key(&k.aes128, keys.cipher_key);
        break;
    case AesStrength::aes192:
        aes192_set_encrypt_key(&k.aes192, keys.cipher_key);
        break;
    case AesStrength::aes256:
        aes256_set_encrypt_key(&k.aes256, keys.cipher_key);
        break;
    }
    hmac_sha1_set_key(&k.mac, winzip_aes_key_length(keys.strength), keys.mac_key);
    s->direction = direction;
    memset(s->counters, 0, sizeof s->counters); // refill writes the low 8 bytes of each
    s->counter = 0;
    s->used = WinzipAesStream::KEYSTREAM;
    return true;
}

bool winzip_aes_update(WinzipAesStream *s, unsigned char *data, size_t length)
{
    // The code covers the encrypted bytes: before decrypting, after encrypting.
    if (s->direction == AesDirection::decrypt)
        hmac_sha1_update(&s->cipher->mac, length, data);
    unsigned char *p = data;
    size_t left = length;
    while (left > 0) {
        if (s->used == WinzipAesStream::KEYSTREAM)
            refill(s);
        size_t n = WinzipAesStream::KEYSTREAM - s->used;
        if (n > left)
            n = left;
        xor_into(p, s->keystream + s->used, n);
        s->used += n;
        p += n;
        left -= n;
    }
    if (s->direction == AesDirection::encrypt)
        hmac_sha1_update(&s->cipher->mac, length, data);
    return true;
}

bool winzip_aes_finish(WinzipAesStream *s, unsigned char *code)
{
    hmac_sha1_digest(&s->cipher->mac, WINZIP_AES_CODE_LENGTH, code);
    return true;
}
