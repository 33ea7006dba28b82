// The ZIP reader in process over the hostile fixtures (tests/hostile/fixtures, made by
// make_hostile.py): for each archive, whether it opens or is refused and why; for each
// member the fields the central directory gave (name, its DOS form, sizes, method, flags,
// file type, time), the comment's length, and what reading the member gives: its bytes
// or the status and reason it is refused with, read the way -t and -e read it (local
// header checked, password sought for an encrypted member, data decoded and checked).
// Then the member's time from the extra fields, over tiny archives made here.
#include "tools/reader/zipread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

enum class Kind { file, dir, link };

struct MemberRow {
    std::string name;
    std::string dos;
    uint64_t size, comp_size;
    uint16_t method, flags;
    Kind kind;
    ZipReadStatus status;
    // ZipReadStatus::ok: the member's bytes (a link's: its target); otherwise how the reason
    // begins.
    std::string said;
};

struct FixtureRow {
    const char *fixture;
    const char *refused;  // zipread_open's reason, or nullptr when the archive opens
    uint64_t comment = 0; // the archive comment's length
    std::vector<MemberRow> members = {};
};

void PrintTo(const FixtureRow &row, std::ostream *os)
{
    *os << row.fixture;
}

std::string repeated(const char *text, int times)
{
    std::string s;
    for (int i = 0; i < times; i++)
        s += text;
    return s;
}

// Every member of the fixtures carries the same DOS time, 2024-03-14 09:26:52, and no
// extra field: read in UTC, that is this many seconds since 1970.
constexpr int64_t FIXTURE_TIME = 1710408412;

constexpr uint16_t UTF8 = 0x800;
const MemberRow GOOD = {"good.txt", "GOOD.TXT",        5,       7, 8, UTF8,
                        Kind::file, ZipReadStatus::ok, "good\n"};

MemberRow evil(const char *name, const char *dos)
{
    return {name, dos, 5, 7, 8, UTF8, Kind::file, ZipReadStatus::ok, "evil\n"};
}

MemberRow link_to(const char *name, const char *dos, const std::string &target)
{
    return {name, dos,        target.size(),     target.size(), 0,
            UTF8, Kind::link, ZipReadStatus::ok, target};
}

MemberRow dir_row(const char *name, const char *dos)
{
    return {name, dos, 0, 0, 0, UTF8, Kind::dir, ZipReadStatus::ok, ""};
}

const char NOT_ZIP[] = "not a ZIP archive (no end of central directory)";

const std::vector<FixtureRow> &rows()
{
    static const std::vector<FixtureRow> table = {
        {"absolute",
         nullptr,
         0,
         {GOOD, evil("/tmp/kelva-hostile-absolute.txt", "TMP/KELVA-~1.TXT")}},
        // '\' separates in names from DOS (host 0) and Windows (NTFS, host 10); in a Unix
        // name it is a character, which the DOS form turns into '_'.
        {"backslash",
         nullptr,
         0,
         {GOOD,
          evil("../evil.txt", "../EVIL.TXT"),
          evil("sub/../../evil2.txt", "SUB/../../EVIL2.TXT"),
          {"..\\unix.txt", "_UNIX~1.TXT", 7, 9, 8, UTF8, Kind::file, ZipReadStatus::ok,
           "a name\n"}}},
        {"cd_count_lie",
         "the archive is damaged (inconsistent central directory: 1 entries, 65000 declared)"},
        // Not flagged UTF-8 and made on Unix: the name's bytes as stored.
        {"control_chars",
         nullptr,
         0,
         {GOOD,
          {"evil\x1b]2;title\x07\x1b[2J.txt", "EVIL__~1.TXT", 5, 7, 8, 0, Kind::file,
           ZipReadStatus::ok, "evil\n"}}},
        {"control_chars_utf8",
         "the archive is damaged (a name flagged UTF-8 that is not in central directory entry "
         "2)"},
        {"crc_lie",
         nullptr,
         0,
         {GOOD,
          {"crc.txt", "CRC.TXT", 40, 9, 8, UTF8, Kind::file, ZipReadStatus::crc,
           "CRC-32 is 441d98f4, declared 12345678"}}},
        {"deep_path",
         nullptr,
         0,
         {{repeated("d/", 3000) + "deep.txt", repeated("D/", 3000) + "DEEP.TXT", 5, 7, 8, UTF8,
           Kind::file, ZipReadStatus::ok, "deep\n"}}},
        {"dotdot",
         nullptr,
         0,
         {GOOD, evil("../evil.txt", "../EVIL.TXT"),
          evil("sub/../../evil2.txt", "SUB/../../EVIL2.TXT")}},
        {"drive",
         nullptr,
         0,
         {GOOD, evil("C:/evil.txt", "C_~1/EVIL.TXT"), evil("c:evil2.txt", "C_EVIL~1.TXT")}},
        {"duplicate",
         nullptr,
         0,
         {{"same.txt", "SAME.TXT", 6, 8, 8, UTF8, Kind::file, ZipReadStatus::ok, "first\n"},
          {"same.txt", "SAME.TXT", 7, 9, 8, UTF8, Kind::file, ZipReadStatus::ok, "second\n"}}},
        // Nobody gave a password and none may be asked for.
        {"encrypted",
         nullptr,
         0,
         {GOOD,
          {"secret.txt", "SECRET.TXT", 40, 40, 0, UTF8 | 1, Kind::file, ZipReadStatus::encrypted,
           "encrypted: no password given"}}},
        // The end record hidden in the comment gives way to the real one before it.
        {"fake_eocd",
         nullptr,
         122,
         {{"real.txt", "REAL.TXT", 5, 7, 8, UTF8, Kind::file, ZipReadStatus::ok, "real\n"}}},
        {"huge_comment", nullptr, 65535, {GOOD}},
        {"overlap_bomb", "the archive is damaged: member bomb-0004.bin declares more data than "
                         "the file holds (members overlap or sizes lie)"},
        {"random_eocd", "archives on several disks are not supported"},
        {"random_sig", NOT_ZIP},
        {"size_lie_big",
         nullptr,
         0,
         {GOOD,
          {"big.txt", "BIG.TXT", 3000000000, 6, 8, UTF8, Kind::file, ZipReadStatus::corrupt,
           "yields 100 bytes, declares 3000000000"}}},
        {"size_lie_small",
         nullptr,
         0,
         {GOOD,
          {"small.txt", "SMALL.TXT", 10, 23, 8, UTF8, Kind::file, ZipReadStatus::corrupt,
           "yields more bytes than the 10 it declares"}}},
        {"stored_lie", "the archive is damaged: member stored.txt declares more data than the "
                       "file holds (members overlap or sizes lie)"},
        {"symlink_abs",
         nullptr,
         0,
         {GOOD, link_to("abs", "ABS", "/tmp"),
          evil("abs/kelva-hostile-link.txt", "ABS/KELVA-~1.TXT")}},
        {"symlink_chain",
         nullptr,
         0,
         {GOOD, dir_row("sub/", "SUB/"), link_to("sub/d", "SUB/D", "."),
          link_to("sub/x", "SUB/X", "d/../.."), link_to("d", "D", "."), link_to("up", "UP", "d/.."),
          link_to("leak", "LEAK", "up/sentinel/evil.txt")}},
        {"symlink_in",
         nullptr,
         0,
         {GOOD, dir_row("sub/", "SUB/"), link_to("ln", "LN", "sub"),
          evil("ln/through.txt", "LN/THROUGH.TXT")}},
        {"symlink_late",
         nullptr,
         0,
         {GOOD, link_to("up", "UP", "m/.."), link_to("m", "M", "."),
          link_to("ok", "OK", "m/good.txt")}},
        {"symlink_out",
         nullptr,
         0,
         {GOOD, link_to("escape", "ESCAPE", ".."), evil("escape/evil.txt", "ESCAPE/EVIL.TXT")}},
        {"truncated_cd", "damaged central directory (offset)"},
        {"truncated_file", NOT_ZIP},
        // Method 98 (PPMd) is one the reader decodes, so data of another kind is corrupt.
        {"unsupported",
         nullptr,
         0,
         {GOOD,
          {"ppmd.txt", "PPMD.TXT", 40, 40, 98, UTF8, Kind::file, ZipReadStatus::corrupt,
           "invalid compressed data"}}},
    };
    return table;
}

fs::path fixture_path(const char *name)
{
    return fs::path(KELVA_SOURCE_DIR) / "tests/hostile/fixtures" / (std::string(name) + ".zip");
}

int collect(void *context, const unsigned char *data, size_t length)
{
    static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(data), length);
    return 0;
}

// Reads a member as extraction does; its bytes in *data, the reason in *error.
ZipReadStatus read_member(ZipReader *reader, const ZipMember &m, std::string *data,
                          std::string *error)
{
    if (m.is_dir)
        return ZipReadStatus::ok;
    std::string warning;
    ZipReadStatus status = zipread_check_local(reader, m, &warning, error);
    if (status == ZipReadStatus::ok && m.encryption != ZipEncryption::none)
        status = zipread_unlock(reader, m, error);
    if (status == ZipReadStatus::ok)
        status = zipread_member(reader, m, collect, data, error);
    return status;
}

Kind kind_of(const ZipMember &m)
{
    Kind kind = m.is_dir ? Kind::dir : m.is_symlink ? Kind::link : Kind::file;
    const uint32_t type = kind == Kind::dir ? S_IFDIR : kind == Kind::link ? S_IFLNK : S_IFREG;
    EXPECT_EQ(m.mode & S_IFMT, type) << m.name << ": the mode's file type";
    return kind;
}

class ReaderFixture : public ::testing::TestWithParam<FixtureRow>
{
protected:
    void SetUp() override
    {
        // DOS times are local times: read them in UTC here.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P(ReaderFixture, FieldsAndEveryMembersOutcome)
{
    const FixtureRow &row = GetParam();
    ZipArchive archive;
    std::string error;
    bool opened = zipread_open(fixture_path(row.fixture).c_str(), &archive, &error);
    if (row.refused != nullptr) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, row.refused);
        return;
    }
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(archive.warning, "");
    EXPECT_EQ(archive.layout.end_size - 22, row.comment) << "the comment's length";
    EXPECT_FALSE(archive.layout.comment_cut);

    ASSERT_EQ(archive.members.size(), row.members.size());
    ZipDosForms dos = zipread_dos_forms(&archive);
    for (size_t i = 0; i < row.members.size(); i++) {
        const ZipMember &m = archive.members[i];
        const MemberRow &want = row.members[i];
        SCOPED_TRACE(want.name.substr(0, 40));
        EXPECT_EQ(std::string(m.name), want.name);
        EXPECT_EQ(zipread_dos_form(dos, &archive, i), want.dos);
        EXPECT_EQ(m.size, want.size);
        EXPECT_EQ(m.comp_size, want.comp_size);
        EXPECT_EQ(m.method, want.method);
        EXPECT_EQ(m.flags, want.flags);
        EXPECT_EQ(m.encryption != ZipEncryption::none, (want.flags & 1) != 0);
        EXPECT_EQ(kind_of(m), want.kind);
        EXPECT_EQ(m.mtime, FIXTURE_TIME);
        EXPECT_EQ(m.index, i);

        std::string data, why;
        ZipReadStatus status = read_member(&archive.reader, m, &data, &why);
        EXPECT_EQ(status, want.status) << why;
        if (want.status == ZipReadStatus::ok) {
            EXPECT_EQ(data, want.said);
        } else {
            EXPECT_EQ(why.substr(0, want.said.size()), want.said) << why;
        }
    }
    zipread_close(&archive);
}

INSTANTIATE_TEST_SUITE_P(Hostile, ReaderFixture, ::testing::ValuesIn(rows()),
                         [](const auto &p) { return std::string(p.param.fixture); });

// Every fixture the script makes has its row: a new one cannot go untested.
TEST(ReaderFixtureTable, CoversEveryFixture)
{
    std::set<std::string> on_disk, in_table;
    for (const auto &e :
         fs::directory_iterator(fs::path(KELVA_SOURCE_DIR) / "tests/hostile/fixtures"))
        on_disk.insert(e.path().stem().string());
    for (const FixtureRow &row : rows())
        in_table.insert(row.fixture);
    EXPECT_EQ(in_table, on_disk);
}

// ---- the modification time -------------------------------------------------------

void put16(std::string *s, unsigned v)
{
    s->push_back(char(v & 0xFF));
    s->push_back(char(v >> 8 & 0xFF));
}

void put32(std::string *s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

void put64(std::string *s, uint64_t v)
{
    put32(s, uint32_t(v));
    put32(s, uint32_t(v >> 32));
}

// One extra field: its id, its length and data.
std::string field(uint16_t id, const std::string &data)
{
    std::string f;
    put16(&f, id);
    put16(&f, unsigned(data.size()));
    return f + data;
}

std::string extended(uint8_t flags, uint32_t mtime)
{
    std::string d(1, char(flags));
    put32(&d, mtime);
    return field(ZIPREAD_FIELD_EXTENDED, d);
}

// NTFS: 4 reserved bytes, then tag 1 with the modification, access and creation times.
std::string ntfs(int64_t unix_seconds)
{
    const uint64_t ticks = uint64_t(unix_seconds + 11644473600) * 10000000;
    std::string d(4, '\0');
    put16(&d, 1);
    put16(&d, 24);
    put64(&d, ticks);
    put64(&d, ticks);
    put64(&d, ticks);
    return field(ZIPREAD_FIELD_NTFS, d);
}

// The old Unix fields: access time, then modification time.
std::string unix_field(uint16_t id, uint32_t atime, uint32_t mtime)
{
    std::string d;
    put32(&d, atime);
    put32(&d, mtime);
    return field(id, d);
}

// An archive of one stored member "t.txt" ("x") with the fixtures' DOS time and the given
// extra fields in its central entry.
std::string one_member_archive(const std::string &extra)
{
    const std::string name = "t.txt", data = "x";
    const uint32_t crc = 0x8CDC1683; // CRC-32 of "x"
    const unsigned dos_time = 9 << 11 | 26 << 5 | 26, dos_date = (2024 - 1980) << 9 | 3 << 5 | 14;
    std::string z;
    put32(&z, 0x04034B50);
    for (unsigned v : {20u, 0u, 0u, dos_time, dos_date})
        put16(&z, v);
    for (uint32_t v : {crc, 1u, 1u})
        put32(&z, v);
    put16(&z, unsigned(name.size()));
    put16(&z, 0);
    z += name + data;
    const uint32_t cd_at = uint32_t(z.size());
    put32(&z, ZIPREAD_SIG_CENTRAL);
    for (unsigned v : {0x031Eu, 20u, 0u, 0u, dos_time, dos_date})
        put16(&z, v);
    for (uint32_t v : {crc, 1u, 1u})
        put32(&z, v);
    for (unsigned v : {unsigned(name.size()), unsigned(extra.size()), 0u, 0u, 0u})
        put16(&z, v);
    put32(&z, 0100644u << 16);
    put32(&z, 0);
    z += name + extra;
    const uint32_t cd_size = uint32_t(z.size()) - cd_at;
    put32(&z, 0x06054B50);
    for (unsigned v : {0u, 0u, 1u, 1u})
        put16(&z, v);
    put32(&z, cd_size);
    put32(&z, cd_at);
    put16(&z, 0);
    return z;
}

struct TimeCase {
    const char *what;
    std::string extra;
    int64_t mtime;
};

void PrintTo(const TimeCase &c, std::ostream *os)
{
    *os << c.what;
}

const std::vector<TimeCase> &time_cases()
{
    static const std::vector<TimeCase> cases = {
        {"no field: the DOS time", "", FIXTURE_TIME},
        {"extended timestamp", extended(1, 1000000000), 1000000000},
        {"extended timestamp without a modification time", extended(2, 1000000000), FIXTURE_TIME},
        {"extended timestamp cut short", field(ZIPREAD_FIELD_EXTENDED, std::string(3, '\1')),
         FIXTURE_TIME},
        {"extended timestamp past 2038: no sign", extended(1, 0xFFFFFFFF), 0xFFFFFFFFll},
        {"NTFS", ntfs(1234567890), 1234567890},
        {"NTFS before the extended timestamp", extended(1, 1000000000) + ntfs(1234567890),
         1234567890},
        {"NTFS before 1970, where no 32-bit field reaches", ntfs(-86400) + extended(1, 1000000000),
         -86400},
        {"NTFS after 2106", ntfs(0x100000000ll), 0x100000000ll},
        {"NTFS at 1900", ntfs(ZIPREAD_TIME_FIRST), ZIPREAD_TIME_FIRST},
        {"NTFS at the end of 9999", ntfs(ZIPREAD_TIME_LAST), ZIPREAD_TIME_LAST},
        {"NTFS before 1900 passed over for the next field",
         ntfs(ZIPREAD_TIME_FIRST - 1) + extended(1, 1000000000), 1000000000},
        {"NTFS after 9999 passed over for the DOS time", ntfs(ZIPREAD_TIME_LAST + 1), FIXTURE_TIME},
        {"Unix field", unix_field(ZIPREAD_FIELD_UNIX, 5, 1500000000), 1500000000},
        {"UX field", unix_field(ZIPREAD_FIELD_UX, 5, 1600000000), 1600000000},
        {"extended timestamp before the Unix fields",
         unix_field(ZIPREAD_FIELD_UX, 5, 1600000000) + extended(1, 1000000000), 1000000000},
    };
    return cases;
}

class ReaderTime : public ::testing::TestWithParam<TimeCase>
{
protected:
    fs::path dir;
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        char tmpl[] = "/tmp/kelva-reader-time-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_P(ReaderTime, TakenFromTheFirstFieldThatHoldsOne)
{
    const fs::path path = dir / "t.zip";
    std::ofstream(path, std::ios::binary) << one_member_archive(GetParam().extra);
    ZipArchive archive;
    std::string error;
    ASSERT_TRUE(zipread_open(path.c_str(), &archive, &error)) << error;
    ASSERT_EQ(archive.members.size(), 1u);
    EXPECT_EQ(archive.members[0].mtime, GetParam().mtime);
    // Every case but those of the DOS time holds its time in a field: whole seconds.
    EXPECT_EQ(archive.members[0].mtime_exact, GetParam().mtime != FIXTURE_TIME);
    std::string data, why;
    EXPECT_EQ(read_member(&archive.reader, archive.members[0], &data, &why), ZipReadStatus::ok)
        << why;
    EXPECT_EQ(data, "x");
    zipread_close(&archive);
}

INSTANTIATE_TEST_SUITE_P(ExtraFields, ReaderTime, ::testing::ValuesIn(time_cases()));

} // namespace
