// WinZip AES for ZIP members (the 0x9901 extra field, method 99), both ways: keys made from
// a password and the member's salt, the 2-byte password verifier, and a stream that
// decrypts or encrypts the member's data in place while keeping its authentication code.
//
// A member encrypted so holds: salt (8, 12 or 16 bytes for AES-128, -192, -256), the
// 2-byte verifier, the encrypted data, then a 10-byte authentication code (HMAC-SHA1 over
// the encrypted data, its first 10 bytes). The keys come from PBKDF2-HMAC-SHA1 with 1000
// iterations: the AES key, then the HMAC key (both as long as the AES key), then the
// verifier. The cipher is AES in counter mode with a little-endian 16-byte counter that
// starts at 1. Built on Nettle (AES-NI where the processor has it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The strength byte of the 0x9901 field.
enum class AesStrength : uint8_t { aes128 = 1, aes192 = 2, aes256 = 3 };

constexpr size_t WINZIP_AES_VERIFIER_LENGTH = 2;
constexpr size_t WINZIP_AES_CODE_LENGTH = 10;
constexpr size_t WINZIP_AES_MAX_SALT = 16;
constexpr size_t WINZIP_AES_MAX_KEY = 32;
constexpr unsigned WINZIP_AES_ITERATIONS = 1000;

// The salt's length for a strength: 8, 12 or 16 bytes.
size_t winzip_aes_salt_length(AesStrength strength);
// The key's length for a strength: 16, 24 or 32 bytes.
size_t winzip_aes_key_length(AesStrength strength);
// What the encryption adds to a member's compressed size: salt, verifier and code.
size_t winzip_aes_overhead(AesStrength strength);

// PBKDF2 with HMAC-SHA1: out_length bytes from password and salt after the given number
// of iterations. false when iterations is 0.
bool winzip_aes_pbkdf2_sha1(std::string_view password, const unsigned char *salt,
                            size_t salt_length, unsigned iterations, unsigned char *out,
                            size_t out_length);

struct WinzipAesKeys {
    AesStrength strength = AesStrength::aes256;
    unsigned char cipher_key[WINZIP_AES_MAX_KEY]; // the first key_length bytes count
    unsigned char mac_key[WINZIP_AES_MAX_KEY];    // likewise
    unsigned char verifier[WINZIP_AES_VERIFIER_LENGTH];
};

// The keys of a member from its password and salt (winzip_aes_salt_length bytes). true:
// Nettle's functions cannot fail.
bool winzip_aes_derive(std::string_view password, AesStrength strength, const unsigned char *salt,
                       WinzipAesKeys *keys);

// Whether the 2 verifier bytes stored after the salt are those of these keys. A wrong
// password passes this check once in 65,536 times: only the authentication code proves it.
bool winzip_aes_verifier_matches(const WinzipAesKeys &keys, const unsigned char *stored);

// A fresh random salt of winzip_aes_salt_length bytes from the kernel (getrandom), for a
// writer. false with errno set when the random source fails.
bool winzip_aes_make_salt(AesStrength strength, unsigned char *salt);

// Compares two authentication codes (WINZIP_AES_CODE_LENGTH bytes) in constant time.
bool winzip_aes_code_matches(const unsigned char *code, const unsigned char *expected);

enum class AesDirection { decrypt, encrypt };

struct WinzipAesCipher; // Nettle's state (winzip_aes.cpp)

// One member's data on its way through the cipher. Start it, give it the data in pieces
// of any length in order, then finish it for the authentication code. Not copyable; its
// destructor wipes and releases the cipher's state.
struct WinzipAesStream {
    static constexpr size_t KEYSTREAM = 4096; // bytes of keystream made at a time

    WinzipAesStream() = default;
    WinzipAesStream(const WinzipAesStream &) = delete;
    WinzipAesStream &operator=(const WinzipAesStream &) = delete;
    ~WinzipAesStream();

    WinzipAesCipher *cipher = nullptr; // made by the first start
    AesDirection direction = AesDirection::decrypt;
    uint64_t counter = 0;    // the number of the last counter block made
    size_t used = KEYSTREAM; // keystream bytes already used (all: make more)
    alignas(16) unsigned char keystream[KEYSTREAM];
    alignas(16) unsigned char counters[KEYSTREAM];
};

// Starts (or restarts) a stream with a member's keys. false when out of memory.
bool winzip_aes_start(WinzipAesStream *stream, const WinzipAesKeys &keys, AesDirection direction);

// Decrypts or encrypts length bytes in place, in the stream's direction, and adds the
// encrypted bytes to the authentication code. true: Nettle's
// functions cannot fail.
bool winzip_aes_update(WinzipAesStream *stream, unsigned char *data, size_t length);

// The authentication code of all the data given since the start: WINZIP_AES_CODE_LENGTH
// bytes into code. The stream must be started again before more data. true (as above).
bool winzip_aes_finish(WinzipAesStream *stream, unsigned char *code);
