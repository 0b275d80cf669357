// The metadata file: `key = value` lines for SeaBASS and NetCDF.

#include "export/metadata_file.hpp"
#include "test_support.hpp"

using namespace vantrel;
using namespace vantrel::testing;

// Keys are lower-cased, and values are trimmed while keeping inner spaces. Comment lines, blank
// lines and \r\n endings are skipped or accepted, and only the first '=' splits a line. A key with
// an empty value, cruise here, is left out of entries, yet value() returns "" for it. further()
// returns only the platform entry of the four.
TEST(metadata_file, keys_and_values_are_read_with_comments_blanks_and_any_line_end)
{
    const product_metadata m = parse_metadata("# cast S4\r\n"
                                              "\n"
                                              "  Investigators =  Jane Doe, John Roe  \r\n"
                                              "station=S4\n"
                                              "cruise =\n"
                                              "latitude = -43.5\n"
                                              "platform = RV Example = the ship\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"investigators", "Jane Doe, John Roe"},
        {"station", "S4"},
        {"latitude", "-43.5"},
        {"platform", "RV Example = the ship"}};
    EXPECT_EQ(m.entries, expected);
    EXPECT_EQ(m.value("cruise"), "");
    EXPECT_EQ(m.further(),
              (std::vector<std::pair<std::string, std::string>>{{"platform", "RV Example = the ship"}}));
}

TEST(metadata_file, a_line_it_cannot_take_is_named_with_the_reason)
{
    const std::pair<const char*, const char*> cases[] = {
        {"station S4", "line 1: expected key = value, got station S4"},
        {"# x\n2nd = x", "line 2: a key is a letter followed by letters, digits or underscores, got 2nd"},
        {"pi name = x", "line 1: a key is a letter followed by letters, digits or underscores, got pi name"},
        {"station =\nStation = S4", "line 2: station is given twice"},
        {"history = mine", "line 1: history is written by the program from the data; it cannot be given"},
        {"vantrel_bins = x",
         "line 1: vantrel_bins is written by the program from the data; it cannot be given"},
        {"latitude = 43N", "line 1: latitude must be a number, got 43N"},
        {"longitude = 190", "line 1: longitude must lie between -180 and 180 degrees, got 190"},
        {"water_depth = deep", "line 1: water_depth must be a number, got deep"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(error_of([&] { parse_metadata(text); }), message) << text;
}

// Errors reading the file are prefixed with its path.
TEST(metadata_file, a_file_names_itself_in_its_messages)
{
    EXPECT_EQ(error_of([] { read_metadata_file("/nonexistent/meta.txt"); }),
              "/nonexistent/meta.txt: Unable to open file.");
}
