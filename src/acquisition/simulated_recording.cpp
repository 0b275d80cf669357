/*
 * Turns simulated meter records into one data file per UTC hour. Each record's bytes go to a fresh
 * reader for its hour. When the hour changes, the reader is fed the simulator's closing bytes, its
 * decoded records are taken, and they are given the simulator's own times and saved. The hour is
 * chosen by the first spectrum of each record, so all of a record's spectra land in the same file.
 * Existing files are never overwritten.
 */
#include "acquisition/simulated_recording.hpp"

#include "acquisition/capture_replay.hpp"
#include "common/error.hpp"
#include "common/utc_time.hpp"
#include "instrument/meter_simulator.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vantrel {

namespace {

// The name joins the model, the serial number and the hour's start as YYYYMMDDThhmmssZ.
std::string hour_name(const std::string& dir, const meter_simulator& sim, double hour_utc)
{
    const utc::civil_time t = utc::to_civil(hour_utc);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  static_cast<int>(t.second));
    const char* model = sim.model() == devfile::meter_model::ixo ? "ixo" : "eqa";
    return (std::filesystem::path(dir) /
            (std::string(model) + "_" + std::to_string(sim.serial_number()) + "_" + stamp + ".dat"))
        .string();
}

} // namespace

std::vector<std::string> write_hourly_files(meter_simulator& sim, const std::string& device_path,
                                            double start_utc, std::size_t records, const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The creation error is ignored, and whether the folder is there afterwards is what decides.
    if (!std::filesystem::is_directory(dir, ec))
        throw error(dir + ": the folder cannot be made.");
    const meter_model model = DetectModel(device_path);
    std::vector<std::string> written;
    std::unique_ptr<parent_reader> reader;
    std::vector<double> times; // UTC of the spectra fed to the reader of this hour
    // NaN never equals a floor, so the first record always opens an hour.
    double hour = NAN;

    // Decodes what the reader was fed and writes the hour's file.
    const auto close_hour = [&] {
        // An hour with no spectra fed writes no file.
        if (!reader || times.empty())
            return;
        const std::vector<std::uint8_t> closing = sim.closing_bytes();
        reader->feed(closing.data(), closing.size());
        IXO_Data ds;
        take_decoded_records(ds, *reader, model);
        // Times are matched to records by position, so the counts must agree before any time is
        // assigned.
        if (ds.records.size() != times.size())
            throw error("The meter's reader decoded " + std::to_string(ds.records.size()) + " of " +
                        std::to_string(times.size()) + " simulated spectra.");
        for (std::size_t i = 0; i < times.size(); ++i)
            ds.records[i].utc = times[i];
        // take_decoded_records left clock_time false, and it is set true here so the assigned
        // times are used.
        ds.clock_time = true;
        // hour holds whole hours since 1970, so hour * 3600 is the hour's first second.
        const std::string path = hour_name(dir, sim, hour * 3600.0);
        if (std::filesystem::exists(path, ec))
            throw error(path + ": the file exists already and is not written over.");
        ds.save_uncorrected(path);
        written.push_back(path);
        reader.reset();
        times.clear();
    };

    std::size_t made = 0;
    while (made < records) {
        const simulated_record r = sim.next_record();
        const double first = start_utc + r.spectra.front().values.time / 1000.0;
        // A first spectrum at 7199.9 s falls in hour 1 and one at 7200.0 s in hour 2, which closes
        // hour 1.
        if (std::floor(first / 3600.0) != hour) {
            close_hour();
            hour = std::floor(first / 3600.0);
            reader = reader_for_device_file(device_path);
            reader->open_device_file(device_path);
        }
        reader->feed(r.bytes.data(), r.bytes.size());
        for (const simulated_spectrum& s : r.spectra)
            times.push_back(start_utc + s.values.time / 1000.0);
        ++made;
    }
    // The last hour is written here, because no later record comes to close it.
    close_hour();
    return written;
}

} // namespace vantrel
