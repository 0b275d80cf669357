// SeaBASS files: what the writer puts in them and the archive's rules the program checks.

#include "data_set_fixtures.hpp"
#include "export/seabass_writer.hpp"
#include "session/postprocess_session.hpp"

#include <filesystem>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Quarter-second records from 2026-06-01T10:00:00.125Z.
constexpr double first_utc = 1780308000.125;

// export_cast runs the whole session in order: load the data file, write a CTD file matching the
// records, apply the CTD merge built from the load's choices, export, and read the result back.
class seabass_test : public temp_dir_test {
protected:
    // The generated file, its records' a[0] and c[0] missing where told, with a CTD of these pressures.
    std::string export_cast(const std::vector<double>& pres, const export_options& options,
                            const std::vector<std::size_t>& nan_at = {})
    {
        postprocess_session session;
        const correction_choices loaded =
            session.load_data_file(write_ixo_file(path("cast.dat"), pres.size(), nan_at, first_utc));
        std::string ctd = "time\tpres\ttemp\tsaln\n";
        for (std::size_t i = 0; i < pres.size(); ++i)
            ctd += std::to_string(1000 + 250 * i) + '\t' + std::to_string(pres[i]) + "\t12\t33\n";
        write_text(path("cast.ctd"), ctd);
        session.apply(session.load_ctd(path("cast.ctd"), {1, 2, 3, 4}, loaded));
        session.export_product(path("cast.sb"), options);
        return read_text(path("cast.sb"));
    }

    // Finds a line only after a newline, so the first line never matches. Returns "" when no line
    // starts with `start`.
    static std::string line_of(const std::string& text, const std::string& start)
    {
        const std::size_t at = text.find('\n' + start);
        return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    }
};

// By default there are no bins and size 1.0. The size matters only when a bin kind is given.
export_options seabass(bin_kind kind = bin_kind::none, double size = 1.0)
{
    export_options o;
    o.format = export_format::seabass;
    o.bins.kind = kind;
    o.bins.size = size;
    return o;
}

// A header and two data lines that keep every rule.
const std::string valid_header =
    "/begin_header\n"
    "/investigators=Jane_Doe,John_Roe\n/affiliations=NA\n/contact=NA\n"
    "/experiment=NA\n/cruise=hc26\n/station=S4\n/data_file_name=x.sb\n"
    "/documents=NA\n/calibration_files=NA\n/data_type=cast\n/data_status=preliminary\n"
    "/start_date=20260601\n/end_date=20260601\n"
    "/start_time=10:00:00[GMT]\n/end_time=10:00:05[GMT]\n"
    "/north_latitude=43.5[DEG]\n/south_latitude=43.5[DEG]\n"
    "/east_longitude=NA[DEG]\n/west_longitude=NA[DEG]\n/water_depth=40\n"
    "! comments may hold spaces\n"
    "/missing=-9999\n/delimiter=comma\n"
    "/fields=date,time,depth,agp412\n/units=yyyymmdd,hh:mm:ss,m,1/m\n"
    "/end_header\n";
// The second line holds the /missing value in place of a number.
const std::string valid_data = "20260601,10:00:00,1,0.25\n20260601,10:00:05,2,-9999\n";

// Replaces only the first occurrence. A missing `from` is reported and the text comes back
// unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

TEST_F(seabass_test, the_check_names_the_first_rule_a_file_breaks)
{
    ASSERT_EQ(seabass_problem(valid_header + valid_data), "");
    const std::string h = valid_header;
    const std::string d = valid_data;
    const std::pair<std::string, std::string> cases[] = {
        {replaced(h, "/begin_header\n", ""), "the file must start with /begin_header"},
        {replaced(h, "/end_header\n", ""), "the header must end with /end_header"},
        {replaced(h, "/station=S4", "/station=S 4"),
         "header line 7: header values hold no white space (use _)"},
        {replaced(h, "/water_depth=40", "water_depth=40"),
         "header line 21: a header line is /keyword=value or a comment starting with !"},
        {replaced(h, "/documents=NA", "/documents="),
         "header line 9: expected /keyword=value with both parts, got /documents="},
        {replaced(h, "/water_depth=40\n", "/water_depth=40\n/Cruise=x\n"),
         "header line 22: /cruise is given twice"},
        {replaced(h, "/cruise=hc26\n", ""), "the required keyword /cruise is missing"},
        {replaced(h, "/water_depth=40", "/water_depth=40[m]"),
         "/water_depth: only time and position headers carry bracketed units"},
        {replaced(h, "/start_date=20260601", "/start_date=2026-06-01"),
         "/start_date must be a date yyyymmdd"},
        {replaced(h, "/end_time=10:00:05[GMT]", "/end_time=10:00:05"),
         "/end_time must be a time hh:mm:ss[GMT]"},
        {replaced(h, "/start_time=10:00:00", "/start_time=10:00:06"),
         "/start_date and /start_time come after /end_date and /end_time"},
        {replaced(h, "/north_latitude=43.5[DEG]", "/north_latitude=95[DEG]"),
         "/north_latitude must be decimal degrees within +-90"},
        {replaced(h, "/east_longitude=NA[DEG]", "/east_longitude=NA"),
         "/east_longitude must be decimal degrees followed by [DEG], or NA[DEG]"},
        {replaced(h, "/south_latitude=43.5", "/south_latitude=44"),
         "/north_latitude lies south of /south_latitude"},
        {replaced(h, "/missing=-9999", "/missing=none"), "/missing must be a number"},
        {replaced(h, "/delimiter=comma", "/delimiter=semicolon"), "/delimiter must be comma, space or tab"},
        {replaced(h, "/data_type=cast", "/data_type=profile"),
         "/data_type profile is not one of the archive's data types"},
        {replaced(h, ",1/m\n", "\n"), "/fields names 4 fields but /units gives 3 units"},
        {replaced(h, "depth,agp412\n/units=yyyymmdd,hh:mm:ss,m,1/m",
                  "depth,AGP412,agp412\n/units=yyyymmdd,hh:mm:ss,m,1/m,1/m"),
         "/fields names agp412 twice"},
        {replaced(replaced(h, ",depth", ""), ",m,", ","),
         "/measurement_depth is required when no field is depth"},
        {h + replaced(d, ",0.25\n", "\n"), "data line 28: holds 3 values for 4 fields"},
        {h + replaced(d, "-9999", "NA"),
         "data line 29: the value of agp412 is no number (missing values are the /missing number)"},
        {h + replaced(d, "20260601,10:00:05", "20260602,10:00:05"),
         "data line 29: its date and time lie outside the header's start and end"},
        {h + replaced(d, "10:00:00,", "10:0:00,"), "data line 28: the time must be hh:mm:ss"},
    };
    // The check reports the first rule a file breaks.
    for (const auto& [text, problem] : cases)
        EXPECT_EQ(seabass_problem(text), problem);
}

TEST_F(seabass_test, a_binned_cast_passes_the_check_with_every_field_on_every_line)
{
    // Records 1 and 2, alone in bin 1 and with a number in bin 2, lack a[0] and c[0].
    const std::string text = export_cast({0.2, 1.1, 1.9, 2.0, 3.0, 2.5}, seabass(bin_kind::depth), {1, 2});
    EXPECT_EQ(seabass_problem(text), "");
    EXPECT_EQ(line_of(text, "/data_type="), "/data_type=cast");
    EXPECT_EQ(line_of(text, "/data_file_name="), "/data_file_name=cast.sb");
    EXPECT_EQ(line_of(text, "/missing="), "/missing=-9999");
    EXPECT_EQ(line_of(text, "/investigators="), "/investigators=NA");
    EXPECT_EQ(line_of(text, "/north_latitude="), "/north_latitude=NA[DEG]");
    EXPECT_EQ(line_of(text, "/measurement_depth="), "");
    EXPECT_EQ(line_of(text, "/fields="),
              "/fields=date,time,depth,agp413,agp441.5,agp551.2,agp714.8,cgp412.1,cgp440.2,"
              "cgp550,cgp715.3,agp413_sd,agp441.5_sd,agp551.2_sd,agp714.8_sd,cgp412.1_sd,"
              "cgp440.2_sd,cgp550_sd,cgp715.3_sd,bincount");
    EXPECT_NE(line_of(text, "! temperature correction: applied"), "");
    // Bins 0 to 3 of the downcast (records 0 to 4), dated by their records' mean time.
    const std::size_t data = text.find("/end_header\n") + 12;
    const auto lines = read_lines(path("cast.sb"));
    // The last four lines are the four bins. The next check, that data starts with rows[0], shows
    // they are all the data lines.
    const std::vector<std::string> rows(lines.end() - 4, lines.end());
    EXPECT_EQ(text.substr(data).find(rows[0]), 0u);
    EXPECT_EQ(rows[0].substr(0, 21), "20260601,10:00:00,0,0");
    EXPECT_EQ(rows[1].substr(0, 26), "20260601,10:00:00,1,-9999,");
    // Bin 1 holds only the record lacking values, so its means are -9999. Its sds are -9999 too,
    // because a single record has no spread, and its bincount is 1.
    EXPECT_TRUE(rows[1].ends_with(",-9999,-9999,-9999,-9999,-9999,-9999,-9999,-9999,1")) << rows[1];
    EXPECT_EQ(rows[2].substr(0, 18), "20260601,10:00:01,");
    // Bin 2 averages its one valid record with one missing, yet counts both records.
    EXPECT_TRUE(rows[2].ends_with(",2")) << rows[2];
    EXPECT_EQ(line_of(text, "/start_time="), "/start_time=10:00:00[GMT]");
    EXPECT_EQ(line_of(text, "/end_time="), "/end_time=10:00:01[GMT]");
}

TEST_F(seabass_test, records_and_time_bins_are_flow_through_with_a_measurement_depth)
{
    // Unbinned records and time bins have no depth, so both are written as flow_thru with
    // /measurement_depth=NA.
    for (const export_options& o : {seabass(), seabass(bin_kind::time, 0.5)}) {
        const std::string text = export_cast({1.0, 1.1, 1.2, 1.3, 1.4}, o);
        EXPECT_EQ(seabass_problem(text), "");
        EXPECT_EQ(line_of(text, "/data_type="), "/data_type=flow_thru");
        EXPECT_EQ(line_of(text, "/measurement_depth="), "/measurement_depth=NA");
        EXPECT_EQ(line_of(text, "/fields=").find("depth"), std::string::npos);
        // Only time bins add a bincount field.
        EXPECT_EQ(line_of(text, "/fields=").ends_with(",bincount"), o.bins.kind == bin_kind::time);
    }
}

TEST_F(seabass_test, metadata_fills_the_header_without_white_space)
{
    // Spaces next to the comma are dropped and inner spaces become _. latitude fills both north
    // and south, and longitude fills both east and west.
    write_text(path("meta.txt"),
               "investigators = Jane Doe , John Roe\naffiliations = Harbour Institute\n"
               "latitude = 43.5\nlongitude = -7.25\nwater_depth = 40\ncalibration_files = ixo212.dev\n");
    export_options o = seabass(bin_kind::depth);
    o.metadata_file = path("meta.txt");
    const std::string text = export_cast({0.5, 1.5, 2.5}, o);
    EXPECT_EQ(seabass_problem(text), "");
    for (const char* line :
         {"/investigators=Jane_Doe,John_Roe", "/affiliations=Harbour_Institute", "/north_latitude=43.5[DEG]",
          "/south_latitude=43.5[DEG]", "/east_longitude=-7.25[DEG]", "/west_longitude=-7.25[DEG]",
          "/water_depth=40", "/calibration_files=ixo212.dev"})
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
}

TEST_F(seabass_test, records_without_clock_time_fail_naming_start_time_and_leave_no_file)
{
    postprocess_session session;
    // The file is written without a first UTC time, so its records have no clock time.
    session.load_data_file(write_ixo_file(path("plain.dat"), 3));
    EXPECT_EQ(
        error_of([&] { session.export_product(path("plain.sb"), seabass()); }),
        "SeaBASS dates every line in UTC and these records have no clock time: give the first record's UTC "
        "with --start-time.");
    EXPECT_FALSE(std::filesystem::exists(path("plain.sb")));
    // Neither the target nor a ".part" file of that name may remain after the failure.
    EXPECT_FALSE(std::filesystem::exists(path("plain.sb.part")));
}
