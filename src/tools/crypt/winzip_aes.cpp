// WinZip AES on libcrypto: PBKDF2-HMAC-SHA1 for the keys, AES-ECB over a run of
// little-endian counter blocks for the keystream (many blocks per call, so AES-NI works
// on them side by side), HMAC-SHA1 over the encrypted bytes for the authentication code.
//
// PBKDF2 runs on libcrypto's plain SHA-1 functions (marked deprecated, still part of
// OpenSSL 3) with the HMAC pads hashed once: each of its thousands of rounds is then two
// runs of the SHA-1 block function (SHA1_Transform) over a block laid out once, the
// 20-byte digest already padded to a block, with no buffering or padding per round.
// Through the EVP interface every round costs context copies as well, which doubled the
// time of an archive of small members, each of which has its own salt.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "tools/crypt/winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>

namespace
{

constexpr size_t BLOCK = 16;

const EVP_CIPHER *cipher_of(AesStrength strength)
{
    switch (strength) {
    case AesStrength::aes128:
        return EVP_aes_128_ecb();
    case AesStrength::aes192:
        return EVP_aes_192_ecb();
    case AesStrength::aes256:
        return EVP_aes_256_ecb();
    }
    return nullptr;
}

// libcrypto's HMAC, fetched once for the process (the fetch is thread-safe and the
// object is shared read-only).
EVP_MAC *hmac()
{
    static EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

// Makes the next KEYSTREAM bytes of keystream: counter blocks n+1, n+2, ... each
// little-endian in its first 8 bytes (the upper 8 stay 0: no member has 2^64 blocks).
bool refill(WinzipAesStream *s)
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
    int made = 0;
    if (EVP_EncryptUpdate(s->cipher, s->keystream, &made, s->counters,
                          int(WinzipAesStream::KEYSTREAM)) != 1 ||
        made != int(WinzipAesStream::KEYSTREAM))
        return false;
    s->used = 0;
    return true;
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

// The SHA-1 digest of one more block after state (a hash of the HMAC pad), the block
// being a previous digest already padded: 20 big-endian bytes into digest. work is
// scratch space (the caller wipes it once done).
void sha1_last_block(const SHA_CTX &state, const unsigned char *block, unsigned char *digest,
                     SHA_CTX *work)
{
    SHA_CTX &c = *work;
    c.h0 = state.h0;
    c.h1 = state.h1;
    c.h2 = state.h2;
    c.h3 = state.h3;
    c.h4 = state.h4;
    SHA1_Transform(&c, block);
    const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (size_t i = 0; i < 5; i++) {
        digest[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
}

bool mac_update(WinzipAesStream *s, const unsigned char *data, size_t length)
{
    return EVP_MAC_update(s->mac, data, length) == 1;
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
    unsigned char key[SHA_CBLOCK] = {};
    if (password.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char *>(password.data()), password.size(), key);
    else
        memcpy(key, password.data(), password.size());
    unsigned char pad[SHA_CBLOCK];
    SHA_CTX inner, outer;
    for (size_t i = 0; i < SHA_CBLOCK; i++)
        pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, SHA_CBLOCK);
    for (size_t i = 0; i < SHA_CBLOCK; i++)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, SHA_CBLOCK);
    SHA_CTX c;
    // A digest as the last block of a hash that began with a pad's block: the 20 bytes,
    // 0x80, zeros, and the length in bits of pad and digest (84 bytes: 672 bits).
    unsigned char inner_block[SHA_CBLOCK] = {}, outer_block[SHA_CBLOCK] = {};
    for (unsigned char *b : {inner_block, outer_block}) {
        b[SHA_DIGEST_LENGTH] = 0x80;
        b[SHA_CBLOCK - 2] = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8 >> 8;
        b[SHA_CBLOCK - 1] = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8 & 0xFF;
    }
    for (uint32_t block = 1; out_length > 0; block++) {
        unsigned char u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
        unsigned char number[4] = {
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        c = inner;
        SHA1_Update(&c, salt, salt_length);
        SHA1_Update(&c, number, 4);
        SHA1_Final(u, &c);
        c = outer;
        SHA1_Update(&c, u, SHA_DIGEST_LENGTH);
        SHA1_Final(u, &c);
        memcpy(t, u, SHA_DIGEST_LENGTH);
        memcpy(inner_block, u, SHA_DIGEST_LENGTH);
        for (unsigned round = 1; round < iterations; round++) {
            // U = HMAC(U): the inner hash's digest goes straight into the outer block,
            // the outer one's back into the inner block for the next round.
            sha1_last_block(inner, inner_block, outer_block, &c);
            sha1_last_block(outer, outer_block, inner_block, &c);
            for (size_t i = 0; i < SHA_DIGEST_LENGTH; i++)
                t[i] ^= inner_block[i];
        }
        size_t n = out_length < SHA_DIGEST_LENGTH ? out_length : SHA_DIGEST_LENGTH;
        memcpy(out, t, n);
        out += n;
        out_length -= n;
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(t, sizeof t);
    }
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(inner_block, sizeof inner_block);
    OPENSSL_cleanse(outer_block, sizeof outer_block);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&c, sizeof c);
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
    OPENSSL_cleanse(derived, sizeof derived);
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
    return CRYPTO_memcmp(code, expected, WINZIP_AES_CODE_LENGTH) == 0;
}

WinzipAesStream::~WinzipAesStream()
{
    // Keystream is made only once the stream is started: one never started (every member
    // that is not AES has one on its way) has none to wipe.
    if (cipher != nullptr)
        OPENSSL_cleanse(keystream, sizeof keystream);
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac);
}

bool winzip_aes_start(WinzipAesStream *s, const WinzipAesKeys &keys, AesDirection direction)
{
    if (s->cipher == nullptr)
        s->cipher = EVP_CIPHER_CTX_new();
    if (s->mac == nullptr && hmac() != nullptr)
        s->mac = EVP_MAC_CTX_new(hmac());
    if (s->cipher == nullptr || s->mac == nullptr)
        return false;
    if (EVP_EncryptInit_ex(s->cipher, cipher_of(keys.strength), nullptr, keys.cipher_key,
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(s->cipher, 0) != 1)
        return false;
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(s->mac, keys.mac_key, winzip_aes_key_length(keys.strength), params) != 1)
        return false;
    s->direction = direction;
    memset(s->counters, 0, sizeof s->counters); // refill writes the low 8 bytes of each
    s->counter = 0;
    s->used = WinzipAesStream::KEYSTREAM;
    return true;
}

bool winzip_aes_update(WinzipAesStream *s, unsigned char *data, size_t length)
{
    // The code covers the encrypted bytes: before decrypting, after encrypting.
    if (s->direction == AesDirection::decrypt && !mac_update(s, data, length))
        return false;
    unsigned char *p = data;
    size_t left = length;
    while (left > 0) {
        if (s->used == WinzipAesStream::KEYSTREAM && !refill(s))
            return false;
        size_t n = WinzipAesStream::KEYSTREAM - s->used;
        if (n > left)
            n = left;
        xor_into(p, s->keystream + s->used, n);
        s->used += n;
        p += n;
        left -= n;
    }
    return s->direction == AesDirection::decrypt || mac_update(s, data, length);
}

bool winzip_aes_finish(WinzipAesStream *s, unsigned char *code)
{
    unsigned char full[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_MAC_final(s->mac, full, &length, sizeof full) != 1 || length < WINZIP_AES_CODE_LENGTH)
        return false;
    memcpy(code, full, WINZIP_AES_CODE_LENGTH);
    return true;
}
