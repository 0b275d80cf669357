// `vantrel-cli process --format`: the files as their users read them.

#include "cli_run.hpp"
#include "data_set_fixtures.hpp"
#include "export/python_check.hpp"
#include "export/seabass_writer.hpp"

#ifdef VANTREL_HAVE_NETCDF
#include "export/netcdf_reading.hpp"
#endif

#include <cmath>
#include <map>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Fixture for running the CLI against the example cast. run() passes the test's temporary
// directory, path(""), to run_cli. made() writes one output file. cast and ctd_options are the
// input and CTD merge options that most tests share.
class export_command_test : public temp_dir_test {
protected:
    run_result run(const std::string& args) { return run_cli(args, path("")); }

    // Writes OUTPUT with these options; fails the test when the command does.
    std::string made(const std::string& input, const std::string& output, const std::string& options)
    {
        // The output always lands under the temporary directory. The options come last, so callers
        // can append --format, bin and metadata options. Reusing a name across loop cases
        // overwrites the earlier file.
        const run_result r = run("process " + input + " -o " + path(output) + " " + options);
        // EXPECT rather than ASSERT, so a failing command is reported and the path is still
        // returned. The caller then fails again when it reads a file that was never written.
        EXPECT_EQ(r.exit_code, 0) << options << "\n" << r.err;
        return path(output);
    }

    const std::string cast = example("ixo_cast.dat");
    const std::string ctd_options =
        "--ctd " + example("ixo_cast.ctd") + " --temperature-correction --salinity-correction";
};

// Splits at every separator and keeps empty fields, so the count of parts is always the count of
// separators plus one. For example, "a,,b" gives {"a","","b"}, "a," gives {"a",""} and "" gives
// {""}.
std::vector<std::string> split(const std::string& line, char at)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(at, start)) != std::string::npos; start = end + 1)
        parts.push_back(line.substr(start, end - start));
    // The piece after the last separator is always pushed, even when it is empty. A trailing tab
    // therefore leaves an empty last field, which processed_file drops.
    parts.push_back(line.substr(start));
    return parts;
}

// A CSV's column names and rows of fields, its `#` lines left out.
struct csv_file {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

    // The first line not starting with # becomes the names, and every later line becomes a row. A
    // blank line after the names would become a row holding one empty field.
    explicit csv_file(const std::string& file)
    {
        for (const std::string& line : read_lines(file)) {
            if (line.starts_with("#"))
                continue;
            if (names.empty())
                names = split(line, ',');
            else
                rows.push_back(split(line, ','));
        }
    }
    // Index of `name` in the names. It returns names.size() when the name is absent, and callers
    // index rows with it unchecked.
    std::size_t column(const std::string& name) const
    {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    }
};

// The title's fields and the data lines' fields of a processed file (the trailing tab's empty field dropped).
struct processed_file {
    std::vector<std::string> title;
    std::vector<std::vector<std::string>> rows;

    // Lines before the title (the file's header) are skipped. After the title, a line whose fields
    // are all dropped is skipped too: an empty line splits to {""}, and pop_back leaves nothing.
    explicit processed_file(const std::string& file)
    {
        for (const std::string& line : read_lines(file)) {
            std::vector<std::string> fields = split(line, '\t');
            // For example, "1\t2\t" splits to {"1","2",""} and keeps {"1","2"}.
            if (!fields.empty() && fields.back().empty())
                fields.pop_back();
            if (title.empty()) {
                // Two title shapes are accepted: one led by Time(ms), and one whose first name is
                // a c column. The second has no name for the time field, so the CSV checks expect
                // one name more for it.
                if (line.starts_with("Time(ms)\t") ||
                    (line.starts_with("c") && line.find('\t') != std::string::npos))
                    title = fields;
            } else if (!fields.empty()) {
                rows.push_back(fields);
            }
        }
    }
};

double number(const std::string& field)
{
    // "nan" maps to NaN explicitly. Any other text goes to std::stod, which throws
    // std::invalid_argument on text that is not a number.
    return field == "nan" ? std::nan("") : std::stod(field);
}

// A NaN expectation demands a NaN result. Otherwise the tolerance is relative, 2e-9·|expected|,
// plus 1e-12, so an expected 0.5 allows about 1e-9 and an expected 0 allows 1e-12.
void expect_close(double expected, double actual, const std::string& what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_NEAR(actual, expected, 2e-9 * std::fabs(expected) + 1e-12) << what;
}

} // namespace

TEST_F(export_command_test, csv_rows_are_the_processed_files_numbers_under_their_titles)
{
    // Six records whose record 2 lacks values, written with a first UTC time. It is the only case
    // whose processed title can end in utc.
    const std::string clock_file = write_ixo_file(path("clock.dat"), 6, {2}, 1780308000.125);
    const std::pair<std::string, std::string> cases[] = {
        {fixture("ixo_small.dat"), "--scattering baseline"},
        {fixture("eqa_small.dat"), "--temperature onboard --temperature-correction"},
        {cast, ctd_options + " --scattering proportional"},
        {clock_file, "--temperature 12 --temperature-correction"},
    };
    for (const auto& [input, options] : cases) {
        SCOPED_TRACE(input + " " + options);
        // Both files come from the same input and options, with only --format csv added. Row for
        // row they must hold the same records.
        const processed_file processed(made(input, "p.dat", options));
        const csv_file csv(made(input, "e.csv", options + " --format csv"));
        // With clock time the processed file ends each line with utc, while the CSV leads with
        // time_utc. skip shifts every CSV index by one to match.
        const bool clock = processed.title.back() == "utc";
        const std::size_t skip = clock ? 1 : 0; // time_utc
        // The CSV gains one name, time_ms, when the processed title starts with a c column rather
        // than Time(ms). For example, a 10-name title led by c400.2 expects 11 CSV names.
        ASSERT_EQ(csv.names.size(), processed.title.size() + (processed.title[0] == "Time(ms)" ? 0 : 1));
        EXPECT_EQ(csv.names[skip], "time_ms");
        // The titles' wavelengths, then temp, saln, pres as the processed file names them.
        for (std::size_t j = 1; j + skip < processed.title.size(); ++j)
            EXPECT_EQ(csv.names[j + skip], processed.title[j + (processed.title[0] == "Time(ms)" ? 0 : -1)]);
        ASSERT_EQ(csv.rows.size(), processed.rows.size());
        for (std::size_t r = 0; r < csv.rows.size(); ++r) {
            const auto& p = processed.rows[r];
            // Drops the trailing utc field when there is a clock. The next step moves it to the
            // front, so {t, v1, v2, utc} becomes {utc, t, v1, v2}.
            std::vector<std::string> expected(p.begin(), p.end() - static_cast<std::ptrdiff_t>(skip));
            if (clock)
                expected.insert(expected.begin(), p.back());
            EXPECT_EQ(csv.rows[r], expected) << "row " << r;
        }
    }
}

TEST_F(export_command_test, binned_csv_rows_are_the_statistics_of_the_processed_records)
{
    const processed_file processed(made(cast, "p.dat", ctd_options));
    const csv_file csv(made(cast, "bins.csv", ctd_options + " --format csv --bin-depth 2"));
    // pres is the last processed title, and the ASSERT guards the indexing below.
    const std::size_t pres = processed.title.size() - 1;
    ASSERT_EQ(processed.title[pres], "pres");

    // The downcast: every record up to the first of maximum pressure, in 2 dbar bins centred on 0, 2, 4 ...
    std::size_t deepest = 0;
    // The strict > keeps the earliest record of maximum pressure. A NaN pressure compares false,
    // so it never becomes deepest.
    for (std::size_t r = 0; r < processed.rows.size(); ++r)
        if (number(processed.rows[r][pres]) > number(processed.rows[deepest][pres]))
            deepest = r;
    // std::map orders bins by centre. The CSV rows are therefore expected in ascending depth.
    std::map<double, std::vector<std::size_t>> bins;
    for (std::size_t r = 0; r <= deepest; ++r)
        bins[std::floor(number(processed.rows[r][pres]) / 2 + 0.5) * 2].push_back(r);

    const std::size_t width = processed.title.size(); // time_ms and the values
    // The layout is depth, width means, one sd per value column (time has none) and bincount. For
    // example, width 10 gives 1 + 10 + 9 + 1 = 21 names.
    ASSERT_EQ(csv.names.size(), 1 + width + (width - 1) + 1);
    EXPECT_EQ(csv.names[0], "depth");
    // The first sd name follows the means directly, so the sd of column j (j ≥ 1) sits at width +
    // j.
    EXPECT_EQ(csv.names[1 + width], "c400.2_sd");
    EXPECT_EQ(csv.names.back(), "bincount");
    ASSERT_EQ(csv.rows.size(), bins.size());
    std::size_t row = 0;
    for (const auto& [depth, members] : bins) {
        const auto& got = csv.rows[row++];
        // Exact comparison: the CSV must print the bin centre itself, not an average of pressures.
        EXPECT_EQ(number(got[0]), depth);
        EXPECT_EQ(got.back(), std::to_string(members.size()));
        for (std::size_t j = 0; j < width; ++j) {
            double sum = 0;
            for (std::size_t r : members)
                sum += number(processed.rows[r][j]);
            const double mean = sum / static_cast<double>(members.size());
            expect_close(mean, number(got[1 + j]), csv.names[1 + j]);
            // Column 0 is time, which gets a mean but no sd column.
            if (j == 0)
                continue;
            double squares = 0;
            for (std::size_t r : members)
                squares += std::pow(number(processed.rows[r][j]) - mean, 2);
            // Sample standard deviation with n - 1. A bin with one record has no spread and must
            // be written as the text "nan".
            const double sd = members.size() < 2
                                  ? std::nan("")
                                  : std::sqrt(squares / static_cast<double>(members.size() - 1));
            const std::size_t at = width + j;
            if (std::isnan(sd))
                EXPECT_EQ(got[at], "nan") << csv.names[at];
            else
                EXPECT_NEAR(number(got[at]), sd, 1e-8 * std::fabs(mean)) << csv.names[at];
        }
    }
}

TEST_F(export_command_test, the_example_cast_in_1_dbar_downcast_bins_passes_the_seabass_check)
{
    // --start-time gives the records the clock time SeaBASS requires. Without it the export fails,
    // as the failure cases below show.
    const std::string options = ctd_options + " --start-time 2026-06-01T10:00:00Z --bin-depth 1";
    const std::string text = read_text(made(cast, "cast.sb", options + " --format seabass"));
    // seabass_problem returns an empty string when the text breaks no rule it checks.
    EXPECT_EQ(seabass_problem(text), "");
    EXPECT_NE(text.find("\n/data_type=cast\n"), std::string::npos);
    // One data line per bin of the CSV written with the same options.
    const std::size_t data = text.find("/end_header\n") + 12;
    // Counting newlines after the header equals the data lines only if each data line, including
    // the last, ends in a newline.
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count(text.begin() + static_cast<std::ptrdiff_t>(data), text.end(), '\n')),
              csv_file(made(cast, "cast.csv", options + " --format csv")).rows.size());
}

TEST_F(export_command_test, pandas_and_xarray_read_the_files_as_they_stand)
{
    // python_with returns an empty string when no interpreter imports all three modules, and the
    // test is then skipped rather than failed.
    const std::string python = python_with("pandas, xarray, netCDF4");
    if (python.empty())
        GTEST_SKIP() << "no python3 with pandas, xarray and netCDF4 (scripts/setup.sh installs them)";
    const std::string clocked = " --start-time 2026-06-01T10:00:00Z ";
    // The script checks what pandas reads against the raw text. It compares the column names, the
    // shape, that every column except time_utc is numeric, that the NaN count equals the count of
    // literal "nan" fields, and that time_utc parses with the given format. It then prints the row
    // and column counts.
    const std::string pandas_check = R"(import sys, pandas as pd
df = pd.read_csv(sys.argv[1], comment='#')
text = [l for l in open(sys.argv[1]) if not l.startswith('#')]
numeric = df.drop(columns=[c for c in ('time_utc',) if c in df]).select_dtypes('number')
assert list(df.columns) == text[0].strip().split(','), 'names'
assert df.shape == (len(text) - 1, len(text[0].split(','))), df.shape
assert numeric.shape[1] == df.shape[1] - ('time_utc' in df), 'a column is not numeric'
assert int(df.isna().sum().sum()) == sum(l.strip().split(',').count('nan') for l in text[1:]), 'nan'
if 'time_utc' in df:
    pd.to_datetime(df['time_utc'], format='%Y-%m-%dT%H:%M:%S.%fZ')
print(df.shape[0], df.shape[1]))";
    // The three cases are unbinned records, 1 dbar depth bins, and 2-unit time bins with medians.
    // The two binned cases carry clock time.
    for (const std::string& options :
         {std::string(""), clocked + "--bin-depth 1", clocked + "--bin-time 2 --bin-stat median"}) {
        SCOPED_TRACE(options);
        const std::string csv = made(cast, "p.csv", ctd_options + " --format csv " + options);
        // pandas must find exactly the row and column counts that csv_file parses from the same
        // file.
        EXPECT_EQ(run_python(python, path(""), pandas_check, csv),
                  std::to_string(csv_file(csv).rows.size()) + " " +
                      std::to_string(csv_file(csv).names.size()) + "\n");
    }

    // xarray finds every name of the NetCDF file, and its a and c are the CSV's numbers.
    const std::string xarray_check = R"(import sys, numpy as np, pandas as pd, xarray as xr
ds = xr.open_dataset(sys.argv[1])
df = pd.read_csv(sys.argv[2], comment='#')
assert ds.attrs['Conventions'] == 'CF-1.8, ACDD-1.3'
for name in ('title', 'summary', 'history', 'date_created', 'source', 'device_file', 'vantrel_temperature_correction'):
    assert name in ds.attrs, name
assert ds['a'].dims == ('time', 'wavelength_a') and ds['c'].dims == ('time', 'wavelength_c')
assert ds['a'].attrs['standard_name'] == 'volume_absorption_coefficient_of_radiative_flux_in_sea_water'
assert ds['c'].attrs['standard_name'] == 'volume_beam_attenuation_coefficient_of_radiative_flux_in_sea_water'
assert ds['a'].attrs['units'] == 'm-1' and ds['wavelength_a'].attrs['units'] == 'nm'
a = df[[c for c in df.columns if c.startswith('a') and not c.endswith('_sd')]].to_numpy()
c = df[[c for c in df.columns if c.startswith('c') and not c.endswith('_sd')]].to_numpy()
assert np.allclose(ds['a'].values, a, rtol=1e-9, equal_nan=True)
assert np.allclose(ds['c'].values, c, rtol=1e-9, equal_nan=True)
names = sorted(v for v in ds.variables)
print(ds.sizes['time'], ds['time'].dtype, ' '.join(names)))";
    // Unbinned without a clock, time stays numeric (float64). The expected output lists no _sd,
    // bincount or depth variables.
    const std::string plain = made(cast, "p.nc", ctd_options + " --format netcdf");
    EXPECT_EQ(run_python(python, path(""), xarray_check,
                         plain + " " + made(cast, "p.csv", ctd_options + " --format csv")),
              "60 float64 a c pres saln temp time wavelength_a wavelength_c\n");
    // Binned with a clock, time becomes datetime64, and time_ms, depth, the _sd variables and
    // bincount appear alongside.
    const std::string binned = made(cast, "b.nc", ctd_options + clocked + "--format netcdf --bin-depth 1");
    EXPECT_EQ(
        run_python(python, path(""), xarray_check,
                   binned + " " + made(cast, "b.csv", ctd_options + clocked + "--format csv --bin-depth 1")),
        "24 datetime64[ns] a a_sd bincount c c_sd depth pres pres_sd saln saln_sd temp temp_sd time time_ms "
        "wavelength_a wavelength_c\n");
}

#ifdef VANTREL_HAVE_NETCDF
TEST_F(export_command_test, the_netcdf_library_reads_back_the_numbers_and_the_attributes)
{
    const std::string options = ctd_options + " --bin-time 1 --bin-stat median";
    const std::string nc = made(cast, "t.nc", options + " --format netcdf");
    const csv_file csv(made(cast, "t.csv", options + " --format csv"));
    int id = 0;
    ASSERT_EQ(nc_open(nc.c_str(), NC_NOWRITE, &id), NC_NOERR);
    // The lambdas capture `id` by reference, so they read the file opened above until nc_close.
    const auto length = [&](const char* name) { return nc_length(id, name); };
    const auto values = [&](const char* name, std::size_t n) { return nc_values(id, name, n); };
    // Returns "(none)" when the attribute is missing, so the EXPECT shows a readable mismatch.
    // Otherwise it returns exactly n characters, since nc_get_att_text adds no terminator.
    const auto text = [&](int var, const char* name) {
        std::size_t n = 0;
        if (nc_inq_attlen(id, var, name, &n) != NC_NOERR)
            return std::string("(none)");
        std::string s(n, '\0');
        nc_get_att_text(id, var, name, s.data());
        return s;
    };
    const std::size_t rows = length("time");
    const std::size_t na = length("wavelength_a");
    ASSERT_EQ(rows, csv.rows.size());
    // a comes back flattened row by row, so value i of row r is at r·na + i.
    const std::vector<double> a = values("a", rows * na);
    const std::vector<double> time = values("time", rows);
    const std::vector<double> counts = values("bincount", rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // Time must equal time_ms exactly, because the median of the times is written unchanged to
        // both files.
        EXPECT_EQ(time[r], number(csv.rows[r][csv.column("time_ms")]));
        EXPECT_EQ(counts[r], number(csv.rows[r].back()));
        for (std::size_t i = 0; i < na; ++i)
            expect_close(number(csv.rows[r][csv.column("c400.2") + na + i]), a[r * na + i], "a");
    }
    int time_var = 0;
    nc_inq_varid(id, "time", &time_var);
    EXPECT_EQ(text(time_var, "units"), "ms");
    EXPECT_EQ(text(time_var, "long_name"),
              "median of the bin's records' times: the meter's time stamp in ms, no clock time known");
    EXPECT_EQ(text(NC_GLOBAL, "Conventions"), "CF-1.8, ACDD-1.3");
    // history records the full command as run. It includes options the program filled in
    // (--ctd-columns, --temperature ctd, --salinity ctd) and lists them in the program's order
    // rather than the order they were typed.
    EXPECT_EQ(text(NC_GLOBAL, "history"),
              "vantrel-cli process " + cast + " -o " + nc + " --ctd " + example("ixo_cast.ctd") +
                  " --ctd-columns 1,2,3,5 --temperature ctd --salinity ctd "
                  "--temperature-correction --salinity-correction --format netcdf "
                  "--bin-time 1 --bin-stat median");
    // 33 is the length of the expected prefix, so only the start of device_file is compared.
    EXPECT_EQ(text(NC_GLOBAL, "device_file").substr(0, 33), "IXO meter data file, firmware 1.1");
    nc_close(id);
}
#endif

TEST_F(export_command_test, options_the_format_cannot_take_are_usage_errors_and_failures_name_the_file)
{
    const std::string out = path("out.csv");
    write_text(path("meta.txt"), "station S4\n");
    struct failure_case {
        std::string args;
        int exit_code;
        std::string message; // the start of standard error
    };
    // Exit code 2 covers option combinations rejected before any work. Exit code 1 covers failures
    // found while running, and their messages start with the path concerned.
    const failure_case cases[] = {
        {"--bin-depth 1", 2,
         "--bin-depth, --bin-time and --metadata are for --format csv, netcdf or seabass"},
        {"--format processed --metadata " + path("meta.txt"), 2,
         "--bin-depth, --bin-time and --metadata are for"},
        {"--format csv --bin-stat median", 2, "--bin-stat needs --bin-depth or --bin-time"},
        {"--format csv --cast up", 2, "--cast requires --bin-depth"},
        {"--format csv --bin-depth 0", 2, "--bin-depth: Value 0 not in range"},
        {"--format csv --bin-depth 1 --bin-time 5", 2, "--bin-depth excludes --bin-time"},
        {"--format xml", 2, "--format: xml not in {processed,csv,netcdf,seabass}"},
        {"--format seabass", 1,
         out + ": SeaBASS dates every line in UTC and these records have no clock time: give the first "
               "record's UTC with --start-time.\n"},
        {"--format csv --metadata " + path("meta.txt"), 1,
         path("meta.txt") + ": line 1: expected key = value, got station S4\n"},
        {"--format csv --metadata " + path("none.txt"), 1, path("none.txt") + ": the file does not exist.\n"},
        {"--format csv --metadata " + out, 1, out + ": is also an input of this command"},
    };
    for (const failure_case& c : cases) {
        // Every case uses the same input and output path, so a file left by any one of them is
        // caught below.
        const run_result r = run("process " + fixture("ixo_small.dat") + " -o " + out + " " + c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        // Only a prefix of standard error of the message's length is compared. Messages ending in
        // "\n" thus pin the whole first line.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.args;
    }
    // None of them left a file.
    EXPECT_FALSE(std::filesystem::exists(out));

    // Depth bins of records without a pressure of the meter's or a CTD's.
    const run_result bare =
        run("process " + example("eqa_9_capture.dat") + " -o " + out + " --format csv --bin-depth 1");
    EXPECT_EQ(bare.exit_code, 1);
    EXPECT_EQ(bare.err,
              out + ": Depth bins need a pressure for every record: merge a CTD file, or use a data file "
                    "whose records carry the meter's pressure.\n");
}
