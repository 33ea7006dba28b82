// Encrypting one member with WinZip AES-256. See zip_encrypt.h.
#include "tools/pkzip/zip_encrypt.h"

#include <cerrno>
#include <cstring>

bool pkzip_aes_begin(WinzipAesStream *stream, const std::string &password, ZipAesFrame *frame,
                     int *err)
{
    // The salt takes the first WINZIP_AES_MAX_SALT bytes of head and the verifier the rest, so the
    // sizes must add up exactly for the copy below to fit.
    static_assert(ZIP_AES_HEAD == WINZIP_AES_MAX_SALT + WINZIP_AES_VERIFIER_LENGTH);
    unsigned char *salt = frame->head;
    if (!winzip_aes_make_salt(ZIP_AES_STRENGTH, salt)) {
        *err = errno ? errno : EIO;
        return false;
    }
    WinzipAesKeys keys;
    bool ok = winzip_aes_derive(password, ZIP_AES_STRENGTH, salt, &keys) &&
              winzip_aes_start(stream, keys, AesDirection::encrypt);
    if (ok)
        memcpy(frame->head + WINZIP_AES_MAX_SALT, keys.verifier, WINZIP_AES_VERIFIER_LENGTH);
    // Wiped on failure too, and with explicit_bzero because a compiler may drop a plain memset of
    // a local that is not read again.
    explicit_bzero(&keys, sizeof keys);
    if (!ok)
        *err = ENOMEM; // the cipher's state could not be allocated
    return ok;
}

bool pkzip_aes_whole(WinzipAesStream *stream, const std::string &password, unsigned char *data,
                     size_t length, ZipAesFrame *frame, int *err)
{
    if (!pkzip_aes_begin(stream, password, frame, err))
        return false;
    // The data is overwritten in place, so after a failure here it may no longer be the plain
    // bytes.
    if (winzip_aes_update(stream, data, length) && winzip_aes_finish(stream, frame->code))
        return true;
    *err = ENOMEM;
    return false;
}
