// The contents listing reader: member names in listing order, the directory case, and
// every listing that is not in the expected layout (the reader always ends).
#include "archive/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive/op_fixture.h"

using namespace op_test;

namespace
{

class ReadListing : public OpTest
{
protected:
    Listing listing = {};
    ListingResult read(const std::string &content)
    {
        write_file(root / "kvtemp.$$$", content);
        return read_listing("kvtemp.$$$", &listing);
    }
};

TEST_F(ReadListing, PlainNamesInListingOrderUnmarked)
{
    ASSERT_EQ(read(listing_of({"ZETA.TXT      ", "ALPHA.DOC     ", "README        "})),
              ListingResult::ok);
    ASSERT_EQ(listing.member_count, 3);
    EXPECT_EQ(std::string(listing.members[0]->text, 16), std::string("ZETA.TXT      \n\0", 16));
    EXPECT_EQ(std::string(listing.members[1]->text, 16), std::string("ALPHA.DOC     \n\0", 16));
    EXPECT_EQ(std::string(listing.members[2]->text, 16), std::string("README        \n\0", 16));
    EXPECT_EQ(listing.members[3], nullptr);
    EXPECT_EQ(listing.line_count, 8);
}

TEST_F(ReadListing, ShortNamesWithoutTrailingBlanksArePadded)
{
    ASSERT_EQ(read(listing_of({"A", "ABCDEFGH.ZIP"})), ListingResult::ok);
    EXPECT_EQ(std::string(listing.members[0]->text), "A             \n");
    EXPECT_EQ(std::string(listing.members[1]->text), "ABCDEFGH.ZIP  \n");
}

TEST_F(ReadListing, EndOfFileMarkBeforeTheSecondSeparatorIsSteppedOver)
{
    std::string text = listing_of({"A.TXT", "B.TXT"});
    text.insert(text.find(member_line("B.TXT")), "\x1a");
    ASSERT_EQ(read(text), ListingResult::ok);
    EXPECT_EQ(listing.member_count, 2);
}

TEST_F(ReadListing, OneDirectoryMemberDecidesWhateverTheOthers)
{
    EXPECT_EQ(read(listing_of({"A.TXT", "SUB/B.TXT", std::string(20, 'X')})),
              ListingResult::has_directory);
}

TEST_F(ReadListing, SlashAsFirstCharacterIsNoDirectory)
{
    EXPECT_EQ(read(listing_of({"/ABC"})), ListingResult::ok);
}

struct Malformed {
    const char *what;
    std::string content;
    ListingResult result;
};

class ReadMalformed : public ReadListing, public ::testing::WithParamInterface<Malformed>
{
};

TEST_P(ReadMalformed, EndsWithTheProblemNamed)
{
    EXPECT_EQ(read(GetParam().content), GetParam().result);
    EXPECT_STRNE(listing_problem(GetParam().result), "");
}

std::string many_lines(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += "header line\r\n";
    return s + listing_of({"A.TXT"});
}

std::vector<std::string> names(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
        v.push_back("F" + std::to_string(i) + ".TXT");
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMalformed,
    ::testing::Values(
        Malformed{"empty_file", "", ListingResult::no_end},
        Malformed{"error_message_only", "PKUNZIP: Zip file not found\r\n", ListingResult::no_end},
        Malformed{"one_separator", std::string(SEPARATOR) + "\r\n" + member_line("A.TXT") + "\r\n",
                  ListingResult::no_end},
        Malformed{"ends_on_eof_mark", std::string(SEPARATOR) + "\r\n\x1a\x1a\x1a",
                  ListingResult::no_end},
        Malformed{"three_separators", listing_of({"A.TXT"}) + SEPARATOR + "\r\n",
                  ListingResult::extra_separator},
        Malformed{"short_member_line",
                  std::string(SEPARATOR) + "\r\nshort\r\n" + SEPARATOR + "\r\n",
                  ListingResult::short_line},
        Malformed{"name_column_empty", listing_of({""}), ListingResult::short_line},
        Malformed{"fifteen_characters", listing_of({"ABCDEFGHIJKLMNO"}), ListingResult::long_name},
        Malformed{"name_on_the_mark_byte", listing_of({"ABCDEFGHIJKLMN"}),
                  ListingResult::long_name},
        Malformed{"no_member", listing_of({}), ListingResult::no_member},
        Malformed{"451_lines", many_lines(451 - 6), ListingResult::too_many_lines},
        Malformed{"400_members", listing_of(names(400)), ListingResult::too_many_members}),
    [](const ::testing::TestParamInfo<Malformed> &p) { return std::string(p.param.what); });

TEST_F(ReadListing, FourHundredFiftyLinesAndThreeHundredNinetyNineMembersFit)
{
    EXPECT_EQ(read(many_lines(450 - 6)), ListingResult::ok);
    free_listing(&listing);
    listing = {};
    EXPECT_EQ(read(listing_of(names(399))), ListingResult::ok);
    EXPECT_EQ(listing.member_count, 399);
}

TEST_F(ReadListing, MissingFile)
{
    EXPECT_EQ(read_listing("nothere.$$$", &listing), ListingResult::not_opened);
}

TEST_F(ReadListing, LongLinesAreReadAsSeveral)
{
    // A 300-character header line takes three places in the line table.
    std::string text = std::string(300, 'h') + "\r\n" + listing_of({"A.TXT"});
    ASSERT_EQ(read(text), ListingResult::ok);
    EXPECT_EQ(listing.line_count, 3 + 6);
}

} // namespace
