// A flow-through product in the archive's and the conventions' formats: the
// ap and cp names, the filtered spectra's ag and cg, the flag, and the
// numbers the CSV holds.

#include "cli_run.hpp"
#include "export/seabass_writer.hpp"
#include "flowthrough_fixtures.hpp"

#ifdef VANTREL_HAVE_NETCDF
#include "export/netcdf_reading.hpp"
#endif

#include <cmath>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Fixture for the flowthrough command. SetUp writes the flow files into the temporary directory,
// and made() runs the command over them, producing a product file and a filtered-spectra file.
class flowthrough_export_test : public temp_dir_test {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, because the files are written under path("").
        temp_dir_test::SetUp();
        // Each path is followed by a space, so inputs can be spliced directly before "-o".
        for (const std::string& f : write_flow_files(path(""), {}))
            inputs += f + " ";
    }
    // Runs the command into `name` (and the filtered spectra into "f_" + name).
    std::string made(const std::string& name, const std::string& format)
    {
        // The filtered windows, every 3600 for 600, are fixed. The filtered output takes the same
        // format under the "f_" name, and callers build that path themselves.
        const run_result r = run_cli("flowthrough " + inputs + "-o " + path(name) +
                                         " --filtered-every 3600 --filtered-for 600 --format " + format +
                                         " --filtered-output " + path("f_" + name),
                                     path(""));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path(name);
    }
    std::string inputs;
};

// Matches only after a newline, so the file's first line is never found. Returns the line without
// its newline, or "" when absent. On a last line without a newline, find returns npos and substr
// takes the rest.
std::string line_starting(const std::string& text, const std::string& start)
{
    const std::size_t at = text.find("\n" + start);
    return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

} // namespace

TEST_F(flowthrough_export_test, seabass_files_keep_the_archive_rules_with_ap_cp_ag_and_cg)
{
    const std::string product = read_text(made("ap.sb", "seabass"));
    const std::string filtered = read_text(path("f_ap.sb"));
    // Both the product and the filtered spectra must pass the archive check as flow_thru data.
    for (const std::string* file : {&product, &filtered}) {
        EXPECT_EQ(seabass_problem(*file), "");
        EXPECT_NE(file->find("\n/data_type=flow_thru\n"), std::string::npos);
    }
    // The product holds ap and cp means, then their _sd columns, bincount and flag. The filtered
    // file holds ag and cg means and bincount, with no _sd and no flag.
    EXPECT_EQ(
        line_starting(product, "/fields="),
        "/fields=date,time,ap413,ap441.5,ap551.2,ap714.8,cp412.1,cp440.2,cp550,cp715.3,ap413_sd,ap441.5_sd,"
        "ap551.2_sd,ap714.8_sd,cp412.1_sd,cp440.2_sd,cp550_sd,cp715.3_sd,bincount,flag");
    EXPECT_EQ(line_starting(filtered, "/fields="),
              "/fields=date,time,ag413,ag441.5,ag551.2,ag714.8,cg412.1,cg440.2,cg550,cg715.3,bincount");
    // The first bin's line: 00:11:30, the known spectrum, a spread of rounding alone, 60 records, good.
    const std::string first = line_starting(product, "20260601,00:11:30,");
    EXPECT_TRUE(first.starts_with("20260601,00:11:30,0.3,0.2,0.08,0.01,0.9,0.8,0.6,0.4,")) << first;
    // The line ends with a bincount of 60 and a flag of 1.
    EXPECT_TRUE(first.ends_with(",60,1")) << first;
}

#ifdef VANTREL_HAVE_NETCDF
TEST_F(flowthrough_export_test, netcdf_files_hold_ap_cp_and_flags_with_their_attributes)
{
    const std::string nc = made("ap.nc", "netcdf");
    int id = 0;
    ASSERT_EQ(nc_open(nc.c_str(), NC_NOWRITE, &id), NC_NOERR);
    const std::size_t rows = nc_length(id, "time");
    // 98 time rows are expected from the fixture files.
    EXPECT_EQ(rows, 98u);
    const auto values = [&](const char* name, std::size_t n) { return nc_values(id, name, n); };
    const std::vector<double> ap = values("ap", rows * 4);
    const std::vector<double> cp = values("cp", rows * 4);
    const std::vector<double> flag = values("flag", rows);
    // Every row must equal the fixture's known_ap and known_cp spectra within 1e-12.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(ap[r * 4 + i], known_ap[i], 1e-12);
            EXPECT_NEAR(cp[r * 4 + i], known_cp[i], 1e-12);
        }
    // Every one of the rows is flagged 1.
    EXPECT_EQ(std::count(flag.begin(), flag.end(), 1.0), static_cast<long>(rows));
    int var = 0;
    // The raw meter names a, c and time_ms must not appear in the product.
    for (const char* gone : {"a", "c", "time_ms"})
        EXPECT_NE(nc_inq_varid(id, gone, &var), NC_NOERR) << gone;
    nc_inq_varid(id, "flag", &var);
    std::size_t n = 0;
    ASSERT_EQ(nc_inq_attlen(id, var, "flag_meanings", &n), NC_NOERR);
    std::string meanings(n, '\0');
    nc_get_att_text(id, var, "flag_meanings", meanings.data());
    EXPECT_EQ(meanings, "good suspect bad");
    nc_close(id);

    // The filtered file holds ag and cg and, unlike the product, no flag.
    ASSERT_EQ(nc_open(path("f_ap.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
    EXPECT_EQ(nc_inq_varid(id, "ag", &var), NC_NOERR);
    EXPECT_EQ(nc_inq_varid(id, "cg", &var), NC_NOERR);
    EXPECT_NE(nc_inq_varid(id, "flag", &var), NC_NOERR);
    nc_close(id);
}
#endif
