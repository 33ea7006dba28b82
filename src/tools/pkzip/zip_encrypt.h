// Encrypting members (pkzip --encrypt): WinZip AES-256 as the other writers of the format
// write it. Each member gets its own random salt (16 bytes), and so its own keys, made
// with PBKDF2 (the costly part, about half a millisecond a member: done where the member
// is compressed); the data after compression is encrypted in counter mode, and the
// member holds salt, password verifier, the encrypted data and a 10-byte authentication
// code. The members are AE-2: their CRC is written as 0, since a CRC of the plain data
// would let anyone test guesses of a small member's contents; the authentication code
// checks the data instead (zip_records.h writes the headers).
#pragma once

#include "tools/crypt/winzip_aes.h"

#include <cstddef>
#include <string>

constexpr AesStrength ZIP_AES_STRENGTH = AesStrength::aes256;
constexpr size_t ZIP_AES_HEAD = 16 + WINZIP_AES_VERIFIER_LENGTH; // salt and verifier
// The longest password encrypted with, in bytes: 7-Zip takes no longer one for WinZip
// AES (it refuses it when writing and cannot open a member encrypted with it).
constexpr size_t ZIP_AES_PASSWORD_MAX = 99;
// What encryption adds to a member's compressed size.
constexpr size_t ZIP_AES_OVERHEAD = ZIP_AES_HEAD + WINZIP_AES_CODE_LENGTH;

// What a member's encrypted data is framed by: the bytes before it and after it.
struct ZipAesFrame {
    unsigned char head[ZIP_AES_HEAD];
    unsigned char code[WINZIP_AES_CODE_LENGTH];
};

// Starts a member: a fresh salt, the keys from password and salt, stream started for
// encrypting, frame->head filled. Then the data goes through winzip_aes_update(stream)
// in order, and winzip_aes_finish(stream, frame->code) ends it. false with *err (an
// errno value) when the random source fails or memory runs out.
bool pkzip_aes_begin(WinzipAesStream *stream, const std::string &password, ZipAesFrame *frame,
                     int *err);

// Encrypts length bytes of a whole member in place, filling frame. false with *err as
// pkzip_aes_begin.
bool pkzip_aes_whole(WinzipAesStream *stream, const std::string &password, unsigned char *data,
                     size_t length, ZipAesFrame *frame, int *err);
