// Passwords for encrypted members (traditional PKWARE encryption, WinZip AES-128,
// -192 and -256; libzip decrypts, opened by each reader on its first encrypted member). One set of
// passwords serves every reader of the process: a password that opened one member is tried first
// for the next, so the user is asked once for an archive with one password. A password is checked
// against the member's own check bytes when the member is opened, before anything is written.
#include "tools/common/zipread.h"
#include "tools/common/zipread_decode.h"

#include "tools/common/messages_report.h"
#include "tools/common/names_shown.h"
#include "tools/common/password_ask.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace
{

constexpr int ASK_TRIES = 3;

std::mutex passwords_lock;          // guards both below, and the terminal while asking
std::vector<std::string> passwords; // the last one that worked at the end
bool asking = false;

enum class Open { ok, wrong, failed };

Open try_password(zip_t *za, const ZipMember &m, const std::string &password, zip_file_t **file,
                  std::string *error)
{
    *file = zip_fopen_index_encrypted(za, m.index, ZIP_FL_COMPRESSED, password.c_str());
    if (*file != nullptr)
        return Open::ok;
    zip_error_t *e = zip_get_error(za);
    if (zip_error_code_zip(e) == ZIP_ER_WRONGPASSWD)
        return Open::wrong;
    *error = zip_error_strerror(e);
    return Open::failed;
}

// Tries every known password, the most recent first.
Open try_known(zip_t *za, const ZipMember &m, const std::vector<std::string> &known,
               zip_file_t **file, std::string *error)
{
    for (size_t i = known.size(); i-- > 0;) {
        Open result = try_password(za, m, known[i], file, error);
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

zip_file_t *zipread_open_encrypted(ZipReader *reader, const ZipMember &m, ZipReadStatus *status,
                                   std::string *error)
{
    *status = ZR_ENCRYPTED;
    if (zip_encryption_method_supported(m.encryption, 0) == 0) {
        *error = "encrypted with a method this program does not know (" +
                 std::to_string(m.encryption) + ")";
        return nullptr;
    }
    zip_t *za = zipread_container(reader, error);
    if (za == nullptr) {
        *status = ZR_TRUNCATED;
        return nullptr;
    }
    std::vector<std::string> known;
    {
        std::lock_guard<std::mutex> hold(passwords_lock);
        known = passwords;
    }
    zip_file_t *file = nullptr;
    Open result = try_known(za, m, known, &file, error);
    if (result == Open::ok)
        return file;
    if (result == Open::failed) {
        *status = ZR_TRUNCATED;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(passwords_lock);
    if (!asking) {
        *error = known.empty()
                     ? std::string("encrypted: no password given (") + messages_program() +
                           " asks on a terminal; --password-fd=N reads one)"
                     : "wrong password";
        return nullptr;
    }
    // Another thread may have learnt the password while this one waited.
    if (passwords != known) {
        result = try_known(za, m, passwords, &file, error);
        if (result == Open::ok)
            return file;
    }
    std::string shown = shown_name_cut(std::string(m.name), 200);
    for (int tries = 0; tries < ASK_TRIES; tries++) {
        fflush(stdout);
        std::string password;
        std::string prompt =
            (tries > 0 ? "Wrong password. " : "") + std::string("Password for ") + shown + ": ";
        if (!password_ask_terminal(prompt, &password)) {
            *error = "encrypted: no password given";
            return nullptr;
        }
        result = try_password(za, m, password, &file, error);
        if (result == Open::ok) {
            remember(password);
            return file;
        }
        if (result == Open::failed) {
            *status = ZR_TRUNCATED;
            return nullptr;
        }
    }
    *error = "wrong password";
    return nullptr;
}

ZipReadStatus zipread_unlock(ZipReader *reader, const ZipMember &m, std::string *error)
{
    if (m.encryption == ZIP_EM_NONE)
        return ZR_OK;
    ZipReadStatus status;
    zip_file_t *file = zipread_open_encrypted(reader, m, &status, error);
    if (file == nullptr)
        return status;
    zip_fclose(file);
    return ZR_OK;
}
