#include "acquisition/capture_replay.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/input_file.hpp"
#include "common/parallel.hpp"
#include "dataset/data_lines.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

namespace vantrel {

void take_device_layout(IXO_Data& ds, const devfile& device)
{
    ds.a_wavelengths.assign(device.a_wavelengths.begin(), device.a_wavelengths.end());
    ds.c_wavelengths.assign(device.c_wavelengths.begin(), device.c_wavelengths.end());
    ds.wavelength_count = static_cast<std::int32_t>(ds.a_wavelengths.size());
    ds.header_lines.assign(device.header_lines.begin(), device.header_lines.end());
    ds.serial_number = device.serial_number;
    ds.factory_cal_temp = device.fac_cal_temp;
    if (device.model == devfile::meter_model::eqa) {
        ds.a_column_order.assign(device.a_order.begin(), device.a_order.end());
        ds.c_column_order.assign(device.c_order.begin(), device.c_order.end());
        ds.column_is_a.assign(device.channel_is_a.begin(), device.channel_is_a.end());
    } else {
        ds.a_column_order.clear();
        ds.c_column_order.clear();
        ds.column_is_a.clear();
    }
}

namespace {

// A damaged record header makes the Eqa decoder raise an error out of feed;
// the bytes after it still hold good records, so decoding goes on (with no
// new bytes) until the block is worked through, as live acquisition does.
void feed_past_damage(parent_reader& reader, const std::uint8_t* bytes, std::size_t count)
{
    // Only a damaged record is passed over: running out of memory is no damage.
    try {
        reader.feed(bytes, count);
        return;
    } catch (const error&) {
    }
    // Every failed step consumes bytes, so the buffer's size bounds the retries.
    for (std::size_t tries = reader.buffer.size(); tries > 0; --tries) {
        try {
            reader.feed(bytes, 0);
            return;
        } catch (const error&) {
        }
    }
}

// A capture file fed to a reader in blocks of 4096 bytes, as many at a time as asked.
class capture_feed {
public:
    capture_feed(parent_reader& reader, const std::string& capture_path) : reader_(reader)
    {
        try {
            file_ = open_input(capture_path, "");
        } catch (const error&) {
            std::error_code ec;
            if (std::filesystem::exists(capture_path, ec))
                throw error(std::string(not_a_regular_file));
            done_ = true; // a file that cannot be opened feeds nothing
            return;
        }
        // Only the size the file had is read.
        left_ = file_.size;
    }

    // Feeds up to `blocks` blocks; false once the last one is fed.
    bool feed(std::size_t blocks)
    {
        for (; blocks > 0 && !done_; --blocks) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), left_));
            file_.stream.read(reinterpret_cast<char*>(block_.data()), static_cast<std::streamsize>(wanted));
            const auto got = static_cast<std::size_t>(file_.stream.gcount());
            left_ -= got;
            feed_past_damage(reader_, block_.data(), got);
            // The bytes decoded are let go: a day's capture is never held whole.
            reader_.release_decoded(reader_.received());
            done_ = got < block_.size();
        }
        return !done_;
    }

private:
    parent_reader& reader_;
    input_file file_;
    std::uint64_t left_ = 0;
    std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(replay_block_size);
    bool done_ = false;
};

} // namespace

void feed_capture(parent_reader& reader, const std::string& capture_path)
{
    capture_feed(reader, capture_path).feed(std::numeric_limits<std::size_t>::max());
}

namespace {

// Makes `reader` the reader of the device file's model and opens the device
// file; the data set takes the model and the wavelengths.
void open_replay_reader(IXO_Data& ds, std::unique_ptr<parent_reader>& reader, const std::string& device_path,
                        std::shared_ptr<diagnostic_sink> trace)
{
    const meter_model model = DetectModel(device_path);
    if (model != meter_model::ixo && model != meter_model::eqa)
        throw invalid_device_file();
    reader = reader_for_device_file(device_path);
    if (trace)
        reader->trace = std::move(trace);
    // Nothing reads a replay's packets: only the newest is kept.
    reader->keep_all_packets = false;
    ds.model = model;
    reader->open_device_file(device_path);
    const devfile& device = *reader->device;
    ds.a_wavelengths.assign(device.a_wavelengths.begin(), device.a_wavelengths.end());
    ds.c_wavelengths.assign(device.c_wavelengths.begin(), device.c_wavelengths.end());
}

// What a replayed data set takes from the device file besides its records.
void prepare_replayed(IXO_Data& ds, const devfile& device)
{
    ds.temp_source = temperature_source::constant;
    ds.saln_source = salinity_source::constant;
    ds.clock_time = false;
    take_device_layout(ds, device);
    ds.prepare_coefficients();
    ds.set_scat_ref(715.0);
    ds.apply_water = ds.apply_temp = ds.apply_saln = ds.apply_scat = false;
    ds.ctd_merged = false;
}

} // namespace

void replay_capture(IXO_Data& ds, std::unique_ptr<parent_reader>& reader, const std::string& capture_path,
                    const std::string& device_path, std::shared_ptr<diagnostic_sink> trace)
{
    open_replay_reader(ds, reader, device_path, std::move(trace));
    feed_capture(*reader, capture_path);
    if (reader->records.empty())
        throw capture_unreadable();
    take_decoded_records(ds, *reader, ds.model);
}

void take_decoded_records(IXO_Data& ds, parent_reader& reader, meter_model model)
{
    ds.model = model;
    ds.records.clear();
    ds.aux_onboard.rows.clear();
    ++ds.revision;
    // The records move: a day of them is held once, not twice. The meter's
    // own temperature and pressure of each record come with them.
    std::deque<std::uint64_t> offsets;
    reader.take_records(ds.records, ds.aux_onboard.rows, offsets);
    ds.aux_merged.rows = ds.aux_onboard.rows;
    prepare_replayed(ds, *reader.device);
}

namespace {

replay_counts replay_one_step_after_another(const std::string& capture_path, const std::string& device_path,
                                            const std::string& output_path, std::optional<double> start_utc,
                                            const std::function<std::unique_ptr<diagnostic_sink>()>& make_log)
{
    IXO_Data ds;
    std::shared_ptr<diagnostic_sink> trace;
    if (make_log) {
        ds.set_log(make_log());
        trace = make_log();
    }
    std::unique_ptr<parent_reader> reader;
    replay_capture(ds, reader, capture_path, device_path, trace);
    if (start_utc)
        ds.set_start_time(*start_utc);
    try {
        ds.save_uncorrected(output_path);
    } catch (const error& e) {
        throw replay_output_failure(e.what());
    }
    return {ds.records.size(), reader->lost_records};
}

} // namespace

replay_counts replay_to_file(const std::string& capture_path, const std::string& device_path,
                             const std::string& output_path, std::optional<double> start_utc,
                             std::size_t threads,
                             const std::function<std::unique_ptr<diagnostic_sink>()>& make_log)
{
    IXO_Data layout;
    if (make_log)
        layout.set_log(make_log());
    if (threads < 2 || layout.log->enabled())
        return replay_one_step_after_another(capture_path, device_path, output_path, start_utc, make_log);

    std::unique_ptr<parent_reader> reader;
    open_replay_reader(layout, reader, device_path,
                       make_log ? std::shared_ptr<diagnostic_sink>(make_log()) : nullptr);
    try {
        prepare_replayed(layout, *reader->device);
    } catch (const error&) {
        // A device file the data set cannot take fails after the decoding, as the steps one by one say.
        return replay_one_step_after_another(capture_path, device_path, output_path, start_utc, make_log);
    }
    layout.clock_time = start_utc.has_value();

    // Rounds of work for the threads: the decoding of the next megabyte of
    // the capture, and the formatting, in parts, of the records the round
    // before decoded. The records keep their places in the reader's deques
    // while the decoder appends; the lines are written in order between rounds.
    constexpr std::size_t blocks_a_round = 256;
    constexpr std::size_t records_a_part = 128;
    capture_feed feed(*reader, capture_path);
    std::optional<data_line_format> format;
    std::optional<file_output::whole_file> file;
    std::vector<const ixo_data*> records;
    std::vector<const ctd_struct*> onboard;
    std::vector<part_text> parts;
    double first_time = 0.0;
    bool more = true;
    std::size_t formatted = 0;
    const auto output = [](const auto& step) {
        try {
            step();
        } catch (const error& e) {
            throw replay_output_failure(e.what());
        }
    };
    while (more || formatted < reader->records.size()) {
        // The records written in the round before are let go.
        reader->records.erase(reader->records.begin(),
                              reader->records.begin() + static_cast<std::ptrdiff_t>(formatted));
        reader->onboard.erase(reader->onboard.begin(),
                              reader->onboard.begin() + static_cast<std::ptrdiff_t>(formatted));
        reader->offsets.clear();
        records.clear();
        onboard.clear();
        for (std::size_t i = 0; i < reader->records.size(); ++i) {
            records.push_back(&reader->records[i]);
            onboard.push_back(&reader->onboard[i]);
        }
        formatted = reader->records.size();
        if (!records.empty() && !file) {
            output([&] {
                format.emplace(layout, false, true);
                file.emplace(output_path);
                layout.write_meter_header(file->stream());
            });
            first_time = records.front()->time;
        }
        const std::size_t format_parts = (records.size() + records_a_part - 1) / records_a_part;
        parts.resize(std::max(parts.size(), format_parts));
        run_parts(1 + format_parts, threads, [&](std::size_t k) {
            if (k == 0) {
                more = more && feed.feed(blocks_a_round);
                return;
            }
            part_text& p = parts[k - 1];
            p.text.clear();
            for (std::size_t i = (k - 1) * records_a_part, end = std::min(i + records_a_part, records.size());
                 i < end; ++i) {
                // As set_start_time gives each record its clock time.
                const double utc =
                    start_utc ? *start_utc + (records[i]->time - first_time) / 1000.0 : records[i]->utc;
                format->append(p.text, *records[i], utc, nullptr, onboard[i]);
            }
        });
        for (std::size_t k = 0; k < format_parts; ++k)
            file->stream().write(parts[k].text.data(), static_cast<std::streamsize>(parts[k].text.size()));
    }
    if (!file)
        throw capture_unreadable();
    output([&] { file->commit(); });
    return {reader->decoded_count, reader->lost_records};
}

} // namespace vantrel
