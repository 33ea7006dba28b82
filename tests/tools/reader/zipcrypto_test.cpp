// Traditional encryption read by the reader over archives of two other writers, kept as
// fixtures (tests/tools/reader/fixtures): Info-ZIP's, whose members carry data
// descriptors, so their headers' check byte is the DOS time's, and 7-Zip's, whose check
// byte is the CRC's. Each holds d.txt (deflated) and s.txt (stored), with the password
// "kelva pw"; made by
//   zip -X -P 'kelva pw' zipcrypto_infozip.zip d.txt; zip -X -0 -P ... s.txt
//   7zz a -tzip -mem=ZipCrypto -p'kelva pw' -mtc=off zipcrypto_7zz.zip d.txt; ... -mx=0 s.txt
// where d.txt holds "traditional encryption, deflated: N" for N from 1 to 40 and s.txt
// "stored". A wrong password is refused at the header, or, when it passes the one-byte
// check by chance, by the data's check.
#include "tools/reader/zipread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

std::string deflated_text()
{
    std::string text;
    for (int n = 1; n <= 40; n++)
        text += "traditional encryption, deflated: " + std::to_string(n) + "\n";
    return text;
}

int collect(void *context, const unsigned char *data, size_t length)
{
    static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(data), length);
    return 0;
}

struct Case {
    const char *fixture;
    const char *password;
    // What reading d.txt and s.txt gives: ok, or the status and what the reasons say.
    ZipReadStatus deflated, stored;
    const char *said;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.fixture << " with \"" << c.password << "\"";
}

class ZipCrypto : public ::testing::TestWithParam<Case>
{
};

TEST_P(ZipCrypto, ReadsWithThePasswordAndRefusesAWrongOne)
{
    const Case &c = GetParam();
    zipread_password_forget();
    zipread_password_allow_asking(false);
    zipread_password_give(c.password);
    std::filesystem::path path =
        std::filesystem::path(KELVA_SOURCE_DIR) / "tests/tools/reader/fixtures" / c.fixture;
    ZipArchive archive;
    std::string error;
    ASSERT_TRUE(zipread_open(path.c_str(), &archive, &error)) << error;
    ASSERT_EQ(archive.members.size(), 2u);
    const struct {
        ZipReadStatus want;
        std::string data;
    } expected[] = {{c.deflated, deflated_text()}, {c.stored, "stored\n"}};
    for (size_t i = 0; i < 2; i++) {
        const ZipMember &m = archive.members[i];
        EXPECT_EQ(m.encryption, ZipEncryption::traditional);
        std::string data;
        ZipReadStatus unlocked = zipread_unlock(&archive.reader, m, &error);
        ZipReadStatus status = zipread_member(&archive.reader, m, collect, &data, &error);
        EXPECT_EQ(status, expected[i].want) << m.name << ": " << error;
        if (expected[i].want == ZipReadStatus::ok) {
            EXPECT_EQ(unlocked, ZipReadStatus::ok) << m.name;
            EXPECT_EQ(data, expected[i].data) << m.name;
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << m.name << ": " << error;
        }
    }
    zipread_close(&archive);
}

// "wrong 573" and "wrong 375" pass the check byte of d.txt (not of s.txt) in their
// archives; "wrong 0" passes neither anywhere.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ZipCrypto,
    ::testing::Values(
        Case{"zipcrypto_infozip.zip", "kelva pw", ZipReadStatus::ok, ZipReadStatus::ok, ""},
        Case{"zipcrypto_7zz.zip", "kelva pw", ZipReadStatus::ok, ZipReadStatus::ok, ""},
        Case{"zipcrypto_infozip.zip", "wrong 0", ZipReadStatus::encrypted, ZipReadStatus::encrypted,
             "wrong password"},
        Case{"zipcrypto_7zz.zip", "wrong 0", ZipReadStatus::encrypted, ZipReadStatus::encrypted,
             "wrong password"},
        Case{"zipcrypto_infozip.zip", "wrong 573", ZipReadStatus::corrupt, ZipReadStatus::encrypted,
             "wrong password"},
        Case{"zipcrypto_7zz.zip", "wrong 375", ZipReadStatus::corrupt, ZipReadStatus::encrypted,
             "wrong password"}));

} // namespace
