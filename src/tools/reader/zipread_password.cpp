// Passwords for encrypted members. Traditional encryption and WinZip AES-128, -192 and
// -256 are decrypted by our own library (tools/crypt), whose keys are made here from a
// password (and an AES member's salt). One set of passwords serves every reader of the process: a
// password that opened one member is tried first for the next, so the user is asked once for an
// archive with one password. A password is checked against the member's own check bytes when the
// member is opened, before anything is written.
#include "tools/reader/zipread.h"
#include "tools/reader/zipread_decode_private.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/password_ask.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

namespace
{

constexpr int ASK_TRIES = 3;

std::mutex passwords_lock;          // guards both below, and the terminal while asking
std::vector<std::string> passwords; // the last one that worked at the end
bool asking = false;

enum class Open { ok, wrong, failed };

// One way of trying a password on a member: the traditional header's check byte, or the
// AES verifier.
using Attempt = std::function<Open(const std::string &password, std::string *error)>;

// Tries every known password, the most recent first.
Open try_known(const Attempt &attempt, const std::vector<std::string> &known, std::string *error)
{
    for (size_t i = known.size(); i-- > 0;) {
        Open result = attempt(known[i], error);
        if (result != Open::wrong)
            return result;
    }
    return Open::wrong;
}

void remember(const std::string &password)
{
    for (size_t i = 0; i < passwords.size(); i++)
        if (passwords[i] == password)
            passwords.erase(passwords.begin() + long(i));
    passwords.push_back(password);
}

} // namespace

void zipread_password_give(const std::string &password)
{
    std::lock_guard<std::mutex> hold(passwords_lock);
    remember(password);
}

void zipread_password_forget()
{
    std::lock_guard<std::mutex> hold(passwords_lock);
    passwords.clear();
}

void zipread_password_allow_asking(bool allow)
{
    std::lock_guard<std::mutex> hold(passwords_lock);
    asking = allow;
}

bool zipread_password_may_ask()
{
    std::lock_guard<std::mutex> hold(passwords_lock);
    return asking;
}

bool zipread_password_setup(int fd)
{
    if (fd < 0) {
        zipread_password_allow_asking(isatty(STDIN_FILENO) != 0);
        return true;
    }
    std::string password, error;
    if (!password_read_fd(fd, &password, &error)) {
        report_error("%s", error.c_str());
        return false;
    }
    zipread_password_give(password);
    zipread_password_allow_asking(false);
    return true;
}

namespace
{

// Finds a password that opens the member: the known ones, then (when allowed) the user's.
// Open::failed leaves *error; Open::wrong has *error say why nothing opened it.
Open find_password(const ZipMember &m, const Attempt &attempt, std::string *error)
{
    std::vector<std::string> known;
    {
        std::lock_guard<std::mutex> hold(passwords_lock);
        known = passwords;
    }
    Open result = try_known(attempt, known, error);
    if (result != Open::wrong)
        return result;
    std::lock_guard<std::mutex> hold(passwords_lock);
    if (!asking) {
        *error = known.empty()
                     ? std::string("encrypted: no password given (") + messages_program() +
                           " asks on a terminal; --password-fd=N reads one)"
                     : "wrong password";
        return Open::wrong;
    }
    // Another thread may have learnt the password while this one waited.
    if (passwords != known) {
        result = try_known(attempt, passwords, error);
        if (result != Open::wrong)
            return result;
    }
    std::string shown = shown_name_cut(std::string(m.name), 200);
    for (int tries = 0; tries < ASK_TRIES; tries++) {
        fflush(stdout);
        std::string password;
        std::string prompt =
            (tries > 0 ? "Wrong password. " : "") + std::string("Password for ") + shown + ": ";
        if (!password_ask_terminal(prompt, &password)) {
            *error = "encrypted: no password given";
            return Open::wrong;
        }
        result = attempt(password, error);
        if (result == Open::ok)
            remember(password);
        if (result != Open::wrong)
            return result;
    }
    *error = "wrong password";
    return Open::wrong;
}

} // namespace

ZipReadStatus zipread_traditional_keys(const ZipMember &m, const unsigned char *header,
                                       uint8_t check, ZipCryptoKeys *keys, std::string *error)
{
    Attempt attempt = [&](const std::string &password, std::string *) {
        *keys = zipcrypto_keys(password);
        return zipcrypto_header_matches(keys, header, check) ? Open::ok : Open::wrong;
    };
    return find_password(m, attempt, error) == Open::ok ? ZipReadStatus::ok
                                                        : ZipReadStatus::encrypted;
}

AesStrength zipread_aes_strength(const ZipMember &m)
{
    return m.encryption == ZipEncryption::aes128   ? AesStrength::aes128
           : m.encryption == ZipEncryption::aes192 ? AesStrength::aes192
                                                   : AesStrength::aes256;
}

ZipReadStatus zipread_aes_keys(const ZipMember &m, const unsigned char *salt,
                               const unsigned char *verifier, WinzipAesKeys *keys,
                               std::string *error)
{
    AesStrength strength = zipread_aes_strength(m);
    Attempt attempt = [&](const std::string &password, std::string *why) {
        if (!winzip_aes_derive(password, strength, salt, keys)) {
            *why = "the AES keys cannot be made (the cipher library failed)";
            return Open::failed;
        }
        return winzip_aes_verifier_matches(*keys, verifier) ? Open::ok : Open::wrong;
    };
    Open result = find_password(m, attempt, error);
    return result == Open::ok      ? ZipReadStatus::ok
           : result == Open::wrong ? ZipReadStatus::encrypted
                                   : ZipReadStatus::corrupt;
}
