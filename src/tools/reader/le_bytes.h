// Little-endian fields of ZIP records: reading 2, 4 and 8 bytes at a pointer into a
// buffer, and writing them. The caller makes sure the bytes lie within its buffer.
#pragma once

#include <cstdint>

inline uint16_t get16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t get32(const unsigned char *p)
{
    return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16;
}
inline uint64_t get64(const unsigned char *p)
{
    return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
}

inline void put16(unsigned char *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(unsigned char *p, uint32_t v)
{
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
inline void put64(unsigned char *p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
