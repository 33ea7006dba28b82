// The WinZip AES library against known PBKDF2-HMAC-SHA1 vectors, and both ways against
// 7-Zip's 7zz: one-member archives that the library encrypts are tested and extracted by
// 7zz, and members 7zz encrypts are decrypted and authenticated by the library.
#include "tools/crypt/winzip_aes.h"

#include <gtest/gtest.h>
#include <nettle/pbkdf2.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. run() hands it to posix_spawn so that 7zz starts
// with the test's own environment.
extern char **environ;

namespace
{

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

const char PASSWORD[] = "correct horse";

std::string hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Takes views so that a password or salt may hold a NUL. The length must not exceed the 64 bytes
// of out. A failed derivation is recorded with EXPECT, because ASSERT needs a function that
// returns void.
std::string pbkdf2_hex(std::string_view password, std::string_view salt, unsigned iterations,
                       size_t length)
{
    unsigned char out[64];
    EXPECT_TRUE(winzip_aes_pbkdf2_sha1(password,
                                       reinterpret_cast<const unsigned char *>(salt.data()),
                                       salt.size(), iterations, out, length));
    return hex(out, length);
}

TEST(WinzipAes, Pbkdf2MatchesKnownVectors)
{
    EXPECT_EQ(pbkdf2_hex("password", "salt", 1, 20), "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6");
    EXPECT_EQ(pbkdf2_hex("password", "salt", 2, 20), "ea600e44311f192490414fa62d3027f05da0c066");
    EXPECT_EQ(pbkdf2_hex("password", "salt", 4096, 20), "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633");
    // 25 bytes are more than one 20-byte SHA-1 digest, so this vector also needs part of a second
    // output block.
    EXPECT_EQ(
        pbkdf2_hex("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25),
        "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    // The explicit lengths keep the embedded NULs. Built from the bare literals, the views would
    // end at "pass" and "sa".
    EXPECT_EQ(
        pbkdf2_hex(std::string_view("pass\0word", 9), std::string_view("sa\0lt", 5), 4096, 16),
        "56fa6aa75548099dcc37d7f03425e0c3");
}

// Passwords around and past the SHA-1 block (64 bytes, where HMAC hashes the key first)
// and outputs around the digest's length, against Nettle's own PBKDF2 (made on its HMAC,
// not on the block function as ours is).
TEST(WinzipAes, Pbkdf2MatchesNettlesAroundTheBlockSizes)
{
    const unsigned char salt[] = "0123456789abcdef";
    // A 64-byte password still fits the HMAC block and a 65-byte one is hashed first. For the
    // outputs, 20 fills one digest, 21 spills a byte into a second, and 66 takes three whole
    // digests and 6 bytes of a fourth.
    for (size_t password_length : {0, 1, 63, 64, 65, 200})
        for (size_t out_length : {1, 20, 21, 66}) {
            std::string password(password_length, 'p');
            for (size_t i = 0; i < password_length; i++)
                password[i] = char('a' + i % 26);
            unsigned char ours[66], theirs[66];
            ASSERT_TRUE(winzip_aes_pbkdf2_sha1(password, salt, 16, 1000, ours, out_length));
            // Nettle takes the iteration count before the salt length, the reverse of the
            // library's order. Swapping the two would still compile.
            pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const uint8_t *>(password.data()),
                             1000, 16, salt, out_length, theirs);
            EXPECT_EQ(hex(ours, out_length), hex(theirs, out_length))
                << "password of " << password_length << " bytes, " << out_length << " out";
        }
}

TEST(WinzipAes, LengthsFollowTheStrength)
{
    EXPECT_EQ(winzip_aes_salt_length(AesStrength::aes128), 8u);
    EXPECT_EQ(winzip_aes_salt_length(AesStrength::aes192), 12u);
    EXPECT_EQ(winzip_aes_salt_length(AesStrength::aes256), 16u);
    EXPECT_EQ(winzip_aes_key_length(AesStrength::aes128), 16u);
    EXPECT_EQ(winzip_aes_key_length(AesStrength::aes192), 24u);
    EXPECT_EQ(winzip_aes_key_length(AesStrength::aes256), 32u);
    // 16 bytes of salt, 2 of password verifier and 10 of authentication code.
    EXPECT_EQ(winzip_aes_overhead(AesStrength::aes256), 28u);
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
Bytes random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto &c : b)
        c = static_cast<unsigned char>(gen());
    return b;
}

// Encrypts in uneven pieces, then decrypts in other pieces: the data and the code agree.
TEST(WinzipAes, PiecesOfAnyLengthGiveTheSameResult)
{
    unsigned char salt[16] = {1, 2, 3};
    WinzipAesKeys keys;
    ASSERT_TRUE(winzip_aes_derive(PASSWORD, AesStrength::aes192, salt, &keys));
    Bytes plain = random_bytes(100000, 7);
    Bytes data = plain;
    WinzipAesStream s;
    ASSERT_TRUE(winzip_aes_start(&s, keys, AesDirection::encrypt));
    // The position moves by the old step before the step grows: pieces of 1, 4, 13, 40 bytes start
    // at 0, 1, 5, 18. The last one starts at 44281 with a step of 88573, and min cuts it to the
    // 55719 bytes left.
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 + 1)
        ASSERT_TRUE(winzip_aes_update(&s, data.data() + at, std::min(step, data.size() - at)));
    unsigned char written[10], read[10];
    ASSERT_TRUE(winzip_aes_finish(&s, written));
    // Without this check, a cipher that changed nothing would pass the round trip below.
    EXPECT_NE(data, plain);
    ASSERT_TRUE(winzip_aes_start(&s, keys, AesDirection::decrypt));
    // 4095 is one byte short of 256 AES blocks, so the next call has to carry on inside a block.
    ASSERT_TRUE(winzip_aes_update(&s, data.data(), 4095));
    ASSERT_TRUE(winzip_aes_update(&s, data.data() + 4095, data.size() - 4095));
    ASSERT_TRUE(winzip_aes_finish(&s, read));
    EXPECT_EQ(data, plain);
    EXPECT_TRUE(winzip_aes_code_matches(read, written));
    // Changes one bit of the last byte, which a comparison that stopped before the tenth byte
    // would miss.
    read[9] ^= 1;
    EXPECT_FALSE(winzip_aes_code_matches(read, written));
}

// ---- against 7zz ------------------------------------------------------------------

std::string seven_zip()
{
    for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string path = std::string(dir) + "/7zz";
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

// Returns the program's exit status, or -1 if it could not be started or did not exit normally.
// args[0] must be a path, since posix_spawn does not search PATH; seven_zip() gives an absolute
// one.
int run(const std::vector<std::string> &args, const fs::path &cwd)
{
    std::vector<char *> argv;
    // The pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn.
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the directory in the child alone. Relative arguments such as a.zip and -oout then
    // resolve in cwd, while the test process stays where it was.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty vector, which the callers' comparisons then report.
Bytes slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path &path, const Bytes &b)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before 7zz is started on it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Appends the value low byte first, as ZIP stores its numbers: 0x9901 in 2 bytes becomes 01 99.
void put(Bytes *b, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The inverse of put(): starts at the highest byte and shifts down to the lowest, so 01 99 reads
// as 0x9901. at() throws on a position past the end, so a truncated archive fails the test.
uint64_t get(const Bytes &b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = v << 8 | b.at(at + size_t(i));
    return v;
}

// A one-member stored archive "f" encrypted by the library; AE-1 carries the CRC.
Bytes make_archive(const Bytes &plain, AesStrength strength, int version)
{
    size_t salt_length = winzip_aes_salt_length(strength);
    unsigned char salt[WINZIP_AES_MAX_SALT];
    EXPECT_TRUE(winzip_aes_make_salt(strength, salt));
    WinzipAesKeys keys;
    EXPECT_TRUE(winzip_aes_derive(PASSWORD, strength, salt, &keys));
    // The member's data is laid out as salt, verifier, ciphertext, code. The reading test below
    // relies on the same order.
    Bytes data(salt, salt + salt_length);
    data.insert(data.end(), keys.verifier, keys.verifier + 2);
    // Encryption works in place, so it gets a copy; plain is still needed for the CRC.
    Bytes body = plain;
    WinzipAesStream s;
    EXPECT_TRUE(winzip_aes_start(&s, keys, AesDirection::encrypt));
    EXPECT_TRUE(winzip_aes_update(&s, body.data(), body.size()));
    unsigned char code[WINZIP_AES_CODE_LENGTH];
    EXPECT_TRUE(winzip_aes_finish(&s, code));
    data.insert(data.end(), body.begin(), body.end());
    data.insert(data.end(), code, code + WINZIP_AES_CODE_LENGTH);

    uint32_t crc = version == 1 ? uint32_t(crc32(0, plain.data(), uInt(plain.size()))) : 0;
    Bytes extra;
    put(&extra, 0x9901, 2);
    // The size leaves out the field's own 4-byte header: version 2, vendor "AE" 2, strength 1,
    // real method 2.
    put(&extra, 7, 2);
    put(&extra, uint64_t(version), 2);
    extra.push_back('A');
    extra.push_back('E');
    extra.push_back(static_cast<unsigned char>(strength));
    put(&extra, 0, 2); // stored
    // The 26 bytes that the local and central headers share, from the version needed to the extra
    // length. It reads data and extra by reference, so both must be complete before the first
    // call.
    auto common = [&](Bytes *b) {
        put(b, 51, 2);   // version needed
        put(b, 1, 2);    // encrypted
        put(b, 99, 2);   // AES
        put(b, 0, 2);    // time
        put(b, 0x21, 2); // 1 January 1980
        put(b, crc, 4);
        // The compressed size counts the salt, verifier and code too: 300000 plain bytes under
        // AES-256 give 300028.
        put(b, data.size(), 4);
        put(b, plain.size(), 4);
        put(b, 1, 2); // name length
        put(b, extra.size(), 2);
    };
    Bytes zip;
    put(&zip, 0x04034b50, 4);
    common(&zip);
    zip.push_back('f');
    zip.insert(zip.end(), extra.begin(), extra.end());
    zip.insert(zip.end(), data.begin(), data.end());
    size_t central_at = zip.size();
    put(&zip, 0x02014b50, 4);
    // The low byte, 0x33, is 51, the same version as in the needed field; the high byte, 3, is the
    // Unix host.
    put(&zip, 0x0333, 2); // made by: Unix
    common(&zip);
    // Comment length, disk number and internal attributes, all zero.
    put(&zip, 0, 2 + 2 + 2);
    // The Unix mode sits in the upper 16 bits of the external attributes: a regular file with
    // permissions 0644.
    put(&zip, 0100644u << 16, 4);
    // The local header's offset: the archive begins with it.
    put(&zip, 0, 4);
    zip.push_back('f');
    zip.insert(zip.end(), extra.begin(), extra.end());
    // Taken before the end record is appended, because that record is not part of the directory's
    // size.
    size_t central_size = zip.size() - central_at;
    put(&zip, 0x06054b50, 4);
    put(&zip, 0, 4);
    put(&zip, 1, 2);
    put(&zip, 1, 2);
    put(&zip, central_size, 4);
    put(&zip, central_at, 4);
    put(&zip, 0, 2);
    return zip;
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "winzip_aes_XXXXXX").string();
        // mkdtemp writes the final name over the X's in pattern, so it needs a writable string,
        // which is then copied to path.
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(WinzipAes, SevenZipReadsWhatTheLibraryEncrypts)
{
    std::string tool = seven_zip();
    if (tool.empty())
        GTEST_SKIP() << "7zz is not installed";
    TempDir dir;
    Bytes plain = random_bytes(300000, 11);
    for (AesStrength strength : {AesStrength::aes128, AesStrength::aes192, AesStrength::aes256})
        for (int version : {1, 2}) {
            SCOPED_TRACE("strength " + std::to_string(int(strength)) + ", AE-" +
                         std::to_string(version));
            spit(dir.path / "a.zip", make_archive(plain, strength, version));
            // An f left from the previous round could get in the way of the extraction or be
            // mistaken for its result.
            fs::remove_all(dir.path / "out");
            ASSERT_EQ(run({tool, "x", std::string("-p") + PASSWORD, "-oout", "a.zip"}, dir.path),
                      0);
            EXPECT_EQ(slurp(dir.path / "out" / "f"), plain);
            // About one wrong password in 65536 passes the 2-byte verifier; the authentication
            // code then has to reject it.
            EXPECT_NE(run({tool, "t", "-pwrong password", "a.zip"}, dir.path), 0);
        }
}

TEST(WinzipAes, LibraryReadsWhatSevenZipEncrypts)
{
    std::string tool = seven_zip();
    if (tool.empty())
        GTEST_SKIP() << "7zz is not installed";
    TempDir dir;
    Bytes plain = random_bytes(70000, 5); // incompressible: 7zz stores it
    spit(dir.path / "f", plain);
    for (const char *cipher : {"AES128", "AES192", "AES256"}) {
        SCOPED_TRACE(cipher);
        // The a command would update an existing archive, so each cipher starts without one.
        fs::remove(dir.path / "a.zip");
        ASSERT_EQ(run({tool, "a", "-tzip", "-mm=Copy", std::string("-mem=") + cipher,
                       std::string("-p") + PASSWORD, "a.zip", "f"},
                      dir.path),
                  0);
        Bytes zip = slurp(dir.path / "a.zip");
        ASSERT_EQ(get(zip, 0, 4), 0x04034b50u);
        ASSERT_EQ(get(zip, 8, 2), 99u);
        size_t name_length = get(zip, 26, 2), extra_length = get(zip, 28, 2);
        // The local header's fixed part is 30 bytes; the name and then the extra fields follow.
        size_t at = 30 + name_length, end = at + extra_length;
        // Each extra field has a 2-byte id and a 2-byte size, then its content, so the next one is
        // 4 plus that size further on.
        while (at + 4 <= end && get(zip, at, 2) != 0x9901)
            at += 4 + get(zip, at + 2, 2);
        // The whole field, 4 + 7 bytes, must end by end. If the walk found nothing, fewer than 4
        // bytes remain and this fails too.
        ASSERT_LT(at + 11, end + 1) << "no AES field";
        auto strength = static_cast<AesStrength>(zip[at + 8]);
        ASSERT_EQ(get(zip, at + 9, 2), 0u); // stored inside
        size_t salt_at = end, salt_length = winzip_aes_salt_length(strength);
        WinzipAesKeys keys;
        ASSERT_TRUE(winzip_aes_derive(PASSWORD, strength, zip.data() + salt_at, &keys));
        ASSERT_TRUE(winzip_aes_verifier_matches(keys, zip.data() + salt_at + salt_length));
        size_t data_at = salt_at + salt_length + 2;
        // Counter mode adds no padding and the member is stored, so the ciphertext is as long as
        // plain.
        Bytes data(zip.begin() + long(data_at), zip.begin() + long(data_at + plain.size()));
        WinzipAesStream s;
        ASSERT_TRUE(winzip_aes_start(&s, keys, AesDirection::decrypt));
        ASSERT_TRUE(winzip_aes_update(&s, data.data(), data.size()));
        unsigned char code[WINZIP_AES_CODE_LENGTH];
        ASSERT_TRUE(winzip_aes_finish(&s, code));
        EXPECT_EQ(data, plain);
        EXPECT_TRUE(winzip_aes_code_matches(code, zip.data() + data_at + plain.size()));

        WinzipAesKeys wrong;
        ASSERT_TRUE(winzip_aes_derive("not it", strength, zip.data() + salt_at, &wrong));
        ASSERT_TRUE(winzip_aes_start(&s, wrong, AesDirection::decrypt));
        // data now holds plaintext. The code is computed over the ciphertext, so without fresh
        // ciphertext it would differ whatever the password.
        data.assign(zip.begin() + long(data_at), zip.begin() + long(data_at + plain.size()));
        ASSERT_TRUE(winzip_aes_update(&s, data.data(), data.size()));
        ASSERT_TRUE(winzip_aes_finish(&s, code));
        EXPECT_FALSE(winzip_aes_code_matches(code, zip.data() + data_at + plain.size()));
    }
}

} // namespace
