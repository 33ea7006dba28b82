// Traditional ZIP encryption: the keys, their update, and the decryption of a member's
// header and data (zipcrypto.h).
#include "tools/crypt/zipcrypto.h"

#include <array>
#include <cstring>

namespace
{

// The CRC-32 table (reflected polynomial 0xEDB88320), one step of which moves the keys.
constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; bit++)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = make_table();

uint32_t crc_step(uint32_t crc, uint8_t byte)
{
    return CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

void update(ZipCryptoKeys *keys, uint8_t plain)
{
    keys->k0 = crc_step(keys->k0, plain);
    keys->k1 = (keys->k1 + (keys->k0 & 0xff)) * 134775813u + 1;
    keys->k2 = crc_step(keys->k2, uint8_t(keys->k1 >> 24));
}

uint8_t stream_byte(const ZipCryptoKeys &keys)
{
    uint32_t t = (keys.k2 | 2) & 0xffff; // 32 bits: the product of two 16-bit halves fits
    return uint8_t((t * (t ^ 1)) >> 8);
}

} // namespace

ZipCryptoKeys zipcrypto_keys(std::string_view password)
{
    ZipCryptoKeys keys{0x12345678u, 0x23456789u, 0x34567890u};
    for (char c : password)
        update(&keys, uint8_t(c));
    return keys;
}

uint8_t zipcrypto_check_byte(uint16_t flags, uint32_t crc, uint16_t dos_time)
{
    return (flags & 0x0008) != 0 ? uint8_t(dos_time >> 8) : uint8_t(crc >> 24);
}

void zipcrypto_decrypt(ZipCryptoKeys *keys, unsigned char *data, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        uint8_t plain = data[i] ^ stream_byte(*keys);
        update(keys, plain);
        data[i] = plain;
    }
}

bool zipcrypto_header_matches(ZipCryptoKeys *keys, const unsigned char *header, uint8_t check)
{
    unsigned char copy[ZIPCRYPTO_HEADER_LENGTH];
    memcpy(copy, header, sizeof copy);
    zipcrypto_decrypt(keys, copy, sizeof copy);
    return copy[ZIPCRYPTO_HEADER_LENGTH - 1] == check;
}
