// Traditional ZIP encryption ("ZipCrypto"), the decrypting side: three 32-bit keys that
// start from fixed values and take in each byte of the password, then each plain byte,
// through one step of CRC-32 and a linear congruential step; every byte of the member's
// data is XORed with a byte made from the third key.
//
// An encrypted member's data begins with a 12-byte header, encrypted like the rest. Its
// last byte, decrypted, is the check byte: the high byte of the member's CRC-32, or, when
// the member's sizes and CRC follow it in a data descriptor (general purpose bit 3), the
// high byte of its DOS modification time. A wrong password passes that check once in 256
// times; only the CRC-32 of the data then proves it.
//
// The cipher is weak (known plain text recovers the keys): it is read, never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t ZIPCRYPTO_HEADER_LENGTH = 12;

struct ZipCryptoKeys {
    uint32_t k0, k1, k2;
};

// The keys made from a password (its bytes as given).
ZipCryptoKeys zipcrypto_keys(std::string_view password);

// The check byte a member's header ends with: from its DOS time (the 16-bit field of its
// local header) when general purpose bit 3 is set in flags, else from its CRC-32.
uint8_t zipcrypto_check_byte(uint16_t flags, uint32_t crc, uint16_t dos_time);

// Decrypts length bytes in place, moving the keys on.
void zipcrypto_decrypt(ZipCryptoKeys *keys, unsigned char *data, size_t length);

// Decrypts a copy of the member's ZIPCRYPTO_HEADER_LENGTH header bytes with *keys, moving
// them on past it, and tells whether its check byte is check: true when the password may
// be the member's, false when it is not.
bool zipcrypto_header_matches(ZipCryptoKeys *keys, const unsigned char *header, uint8_t check);
