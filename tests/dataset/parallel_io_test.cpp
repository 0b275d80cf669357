// Loading and writing on several threads give what one thread gives: the same
// records, notes, traces and errors, the same bytes.

#include "common/error.hpp"
#include "dataset/ixo_data.hpp"
#include "test_support.hpp"

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

class parallel_io_test : public temp_dir_test {};

// Every line a trace shows.
class recording_sink : public diagnostic_sink {
public:
    explicit recording_sink(std::vector<std::string>& lines) : lines_(lines) {}
    bool enabled() const override { return true; }
    void line(std::string_view text) override { lines_.emplace_back(text); }

private:
    std::vector<std::string>& lines_;
};

void put(std::string& out, double v)
{
    char s[40];
    std::snprintf(s, sizeof s, " %a", v);
    out += s;
}

void put(std::string& out, const ixo_data& rec)
{
    put(out, rec.time);
    put(out, rec.utc);
    out += " |";
    for (const double v : rec.c)
        put(out, v);
    out += " |";
    for (const double v : rec.a)
        put(out, v);
    out += '\n';
}

// What a load leaves in the data set, every number to the bit.
std::string contents(const IXO_Data& ds)
{
    std::string out = "model " + std::to_string(static_cast<int>(ds.model)) + " processed " +
                      std::to_string(ds.processed_file) + " serial " + std::to_string(ds.serial_number) +
                      " count " + std::to_string(ds.wavelength_count) + " clock " +
                      std::to_string(ds.clock_time) + " ctd " + std::to_string(ds.ctd_merged) + " " +
                      ds.ctd_file_data.file_name + "\n";
    put(out, ds.factory_cal_temp);
    put(out, ds.water_cal_temp);
    out += "\nwavelengths";
    for (const double wl : ds.c_wavelengths)
        put(out, wl);
    for (const double wl : ds.a_wavelengths)
        put(out, wl);
    out += "\nheader\n";
    for (const std::string& line : ds.header_lines)
        out += line + '\n';
    out += "notes\n";
    for (const std::string& note : ds.load_notes)
        out += note + '\n';
    out += "records\n";
    for (const ixo_data& rec : ds.records)
        put(out, rec);
    out += "auxiliary rows\n";
    for (const CTD_Data* table : {&ds.aux_onboard, &ds.aux_merged}) {
        for (const ctd_struct& row : table->rows) {
            put(out, row.time);
            put(out, row.temp);
            put(out, row.saln);
            put(out, row.pres);
            out += '\n';
        }
    }
    out += "water\n";
    for (const ixo_data& rec : ds.water_records)
        put(out, rec);
    put(out, ds.water_mean);
    return out;
}

struct load_result {
    std::string contents;
    std::vector<std::string> trace;
    std::string error;
};

load_result load(const std::string& file, bool as_water, const work_sharing& sharing)
{
    load_result r;
    IXO_Data ds;
    ds.set_log(std::make_unique<recording_sink>(r.trace));
    ds.sharing = sharing;
    r.error = error_of([&] { ds.load_file(file, as_water); });
    r.contents = contents(ds);
    return r;
}

// Threads and grains that cut small files into many pieces, down to a line each.
const std::vector<work_sharing> sharings = {{2, 1, 1}, {3, 40, 1}, {7, 300, 1}, {4, 1 << 20, 1}};

// The lines of a data file that make the loader carry things from line to
// line: lines without the meter's temperature or pressure, short lines,
// empty lines, every kind of line end, and a last line cut short.
std::string awkward_lines(std::size_t values, const std::string& aux_and_utc)
{
    std::string text;
    for (int i = 0; i < 90; ++i) {
        std::string line = std::to_string(1000 + 250 * i);
        const int kind = i % 7;
        const std::size_t given = kind == 2 ? values / 2 - 1 : kind == 4 ? values / 2 : values;
        for (std::size_t k = 0; k < given; ++k)
            line += "\t" + std::to_string(i) + "." + std::to_string(k + 1);
        if (kind == 0)
            line += aux_and_utc;
        if (kind == 5)
            line += "\t" + std::to_string(10 + i);
        if (kind == 6)
            line += "\t" + std::to_string(10 + i) + "\t0";
        if (kind == 3)
            line.clear();
        text += line + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
    }
    return text + "99999\t1.5\t2.5";
}

// The header of a fixture: its lines up to the first data line.
std::string header_of(const std::string& fixture_file, std::size_t lines)
{
    std::istringstream in(read_text(fixture(fixture_file)));
    std::string out;
    std::string line;
    for (std::size_t i = 0; i < lines && std::getline(in, line); ++i)
        out += line + '\n';
    return out;
}

} // namespace

TEST_F(parallel_io_test, every_file_loads_the_same_on_any_number_of_threads)
{
    write_text(path("awkward_ixo.dat"),
               header_of("ixo_small.dat", 17) + awkward_lines(6, "\t15.5\t0\t2.5\t2026-12-12T10:00:00.250Z"));
    write_text(path("awkward_eqa.dat"), header_of("eqa_small.dat", 32) +
                                            awkward_lines(18, "\t14.5\t0\t1.5\t2026-12-12T10:00:00.250Z"));
    // A processed file whose data end at an empty line, with lines after it.
    std::string processed = read_text(fixture("processed_variant.dat"));
    processed.insert(processed.find("200\t"), "150\t1\t2\r\n150\t1\t2\t3\t4\t5\r\r");
    write_text(path("processed_stop.dat"), processed);
    // The processed files this program writes, with and without CTD columns and clock time.
    {
        IXO_Data ds;
        ds.load_file(path("awkward_ixo.dat"), false);
        ds.save_processed(path("written.dat"), false);
        ds.ctd_merged = true;
        ds.ctd_file_data.file_name = "cast.ctd";
        ds.save_processed(path("written_ctd.dat"), true);
    }

    std::vector<std::string> files = {path("awkward_ixo.dat"),    path("awkward_eqa.dat"),
                                      path("processed_stop.dat"), path("written.dat"),
                                      path("written_ctd.dat"),    fixture("water_small.wcf")};
    for (const auto* folder : {VANTREL_TEST_DATA, VANTREL_EXAMPLES})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".dat")
                files.push_back(entry.path().string());

    for (const std::string& file : files) {
        for (const bool as_water : {false, true}) {
            const load_result one = load(file, as_water, {});
            for (const work_sharing& sharing : sharings) {
                const load_result many = load(file, as_water, sharing);
                const std::string where = file + (as_water ? " as water" : "") + " on " +
                                          std::to_string(sharing.threads) + " threads of " +
                                          std::to_string(sharing.load_bytes) + " bytes";
                EXPECT_EQ(many.error, one.error) << where;
                EXPECT_EQ(many.trace, one.trace) << where;
                EXPECT_EQ(many.contents, one.contents) << where;
            }
        }
    }
    // The awkward lines did what they are there for.
    const load_result ixo = load(path("awkward_ixo.dat"), false, {});
    EXPECT_NE(ixo.contents.find("lines hold fewer than half"), std::string::npos);
    EXPECT_NE(ixo.contents.find("it was cut short"), std::string::npos);
    const load_result stop = load(path("processed_stop.dat"), false, {});
    EXPECT_EQ(stop.contents.find("0x1.9p+7"), std::string::npos)
        << "the record after the empty line (200 ms)";
}

TEST_F(parallel_io_test, every_writer_writes_the_same_bytes_on_any_number_of_threads)
{
    const std::vector<std::string> files = {example("ixo_cast.dat"), example("eqa_profile.dat"),
                                            fixture("ixo_small.dat"), fixture("processed_variant.dat")};
    // What each writer is asked: corrected or not, CTD columns, the meter's
    // layout, records chosen out of order and twice, and a record that does
    // not exist halfway, which fails the write after the lines before it.
    struct writing {
        const char* what;
        bool corrected;
        bool aux;
        bool meter_layout;
        bool chosen;
        bool bad_index;
    };
    const std::vector<writing> writings = {
        {"processed", true, false, false, false, false},
        {"processed with CTD", true, true, false, false, false},
        {"meter format", false, false, true, false, false},
        {"chosen records", true, false, true, true, false},
        {"failing", true, false, true, true, true},
    };
    for (const std::string& file : files) {
        IXO_Data ds;
        ds.load_file(file, false);
        ds.ctd_merged = true; // the records' own rows stand in for a CTD's
        ds.apply_temp = ds.apply_saln = ds.apply_scat = true;
        ds.scat_method = scattering_method::proportional;
        ds.const_temp = 12.5;
        ds.const_saln = 33.0;
        ds.set_start_time(1.7e9);
        const auto n = static_cast<std::int32_t>(ds.records.size());
        for (const writing& w : writings) {
            std::vector<std::int32_t> indices;
            if (w.chosen)
                for (std::int32_t i = n - 1; i >= 0; i -= 2)
                    indices.insert(indices.end(), {i, i});
            if (w.bad_index)
                indices.insert(indices.begin() + static_cast<std::ptrdiff_t>(indices.size() / 2), n + 5);
            const auto write = [&](const work_sharing& sharing, std::string& message) {
                std::ostringstream out;
                message = error_of([&] {
                    ds.write_records(out, indices, w.corrected, false, w.aux, w.meter_layout, 0.0, sharing);
                });
                return out.str();
            };
            std::string one_message;
            const std::string one = write({}, one_message);
            EXPECT_EQ(one_message, w.bad_index ? "Record index out of range." : "") << file << " " << w.what;
            EXPECT_FALSE(one.empty()) << file << " " << w.what;
            for (const work_sharing& sharing :
                 {work_sharing{2, 1, 1}, work_sharing{3, 1, 2}, work_sharing{5, 1, 7}}) {
                std::string message;
                EXPECT_EQ(write(sharing, message), one)
                    << file << " " << w.what << " on " << sharing.threads << " threads";
                EXPECT_EQ(message, one_message) << file << " " << w.what;
            }
        }
    }
}
