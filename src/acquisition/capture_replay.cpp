#include "acquisition/capture_replay.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/input_file.hpp"
#include "dataset/data_lines.hpp"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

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

} // namespace

void feed_capture(parent_reader& reader, const std::string& capture_path, const std::function<void()>& fed)
{
    input_file file;
    try {
        file = open_input(capture_path, "");
    } catch (const error&) {
        std::error_code ec;
        if (std::filesystem::exists(capture_path, ec))
            throw error(std::string(not_a_regular_file));
        return;
    }
    // The whole capture ends up in the reader's buffer: sized once, it is
    // never copied on the way. Only the size the file had is read.
    if (file.size <= reader.buffer.max_size() - reader.buffer.size())
        reader.buffer.reserve(reader.buffer.size() + static_cast<std::size_t>(file.size));
    std::uint64_t left = file.size;
    std::vector<std::uint8_t> block(replay_block_size);
    for (;;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
        file.stream.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(wanted));
        const auto got = static_cast<std::size_t>(file.stream.gcount());
        left -= got;
        feed_past_damage(reader, block.data(), got);
        if (fed)
            fed();
        if (got < block.size())
            break;
    }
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

    ds.records.assign(reader->records.begin(), reader->records.end());
    // The meter's own temperature and pressure of each record, as the stream brought them.
    ds.aux_onboard.rows.assign(reader->onboard.begin(), reader->onboard.end());
    ds.aux_merged.rows = ds.aux_onboard.rows;
    prepare_replayed(ds, *reader->device);
}

namespace {

// Records on their way from the decoder to the writer: the places of records
// in the reader's deques, which keep their elements where they are while the
// decoder appends.
struct record_handoff {
    struct entry {
        const ixo_data* record;
        const ctd_struct* onboard;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<entry> waiting;
    bool decoded = false;   // no more records come
    bool abandoned = false; // the replay failed: nothing is to be kept
};

// Formats and writes the records handed over, until the decoder is done; the
// file is made with the first record and kept when the replay succeeds.
void write_handed_records(record_handoff& handoff, const IXO_Data& layout, const std::string& path,
                          std::optional<double> start_utc)
{
    const data_line_format format(layout, false, true);
    std::optional<file_output::whole_file> file;
    std::vector<record_handoff::entry> batch;
    std::string text;
    double first_time = 0.0;
    constexpr std::size_t block = std::size_t{1} << 16;
    for (;;) {
        {
            std::unique_lock lock(handoff.mutex);
            handoff.arrived.wait(lock, [&] { return !handoff.waiting.empty() || handoff.decoded; });
            batch.swap(handoff.waiting);
            if (batch.empty()) {
                if (handoff.abandoned || !file)
                    return;
                break;
            }
        }
        if (!file) {
            file.emplace(path);
            layout.write_meter_header(file->stream());
            first_time = batch.front().record->time;
        }
        for (const record_handoff::entry& e : batch) {
            // As set_start_time gives each record its clock time.
            const double utc =
                start_utc ? *start_utc + (e.record->time - first_time) / 1000.0 : e.record->utc;
            format.append(text, *e.record, utc, nullptr, e.onboard);
            if (text.size() >= block) {
                file->stream().write(text.data(), static_cast<std::streamsize>(text.size()));
                text.clear();
            }
        }
        batch.clear();
    }
    file->stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    file->commit();
}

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

    record_handoff handoff;
    std::exception_ptr write_failure;
    const auto write = [&] {
        try {
            write_handed_records(handoff, layout, output_path, start_utc);
        } catch (const error& e) {
            write_failure = std::make_exception_ptr(replay_output_failure(e.what()));
        } catch (...) {
            write_failure = std::current_exception();
        }
    };
    std::thread writer;
    try {
        writer = std::thread(write);
    } catch (const std::system_error&) {
        // No thread to be had: the records are written once decoded, here.
    }

    // Records are handed over in batches: a lock per record would cost more than its line.
    constexpr std::size_t batch_records = 64;
    std::size_t handed = 0;
    const auto hand_over = [&](bool all) {
        const std::size_t have = reader->records.size();
        if (have - handed < (all ? 1 : batch_records))
            return;
        {
            const std::lock_guard lock(handoff.mutex);
            for (; handed < have; ++handed)
                handoff.waiting.push_back({&reader->records[handed], &reader->onboard[handed]});
        }
        handoff.arrived.notify_one();
    };
    std::exception_ptr decode_failure;
    try {
        feed_capture(*reader, capture_path, [&] { hand_over(false); });
        hand_over(true);
    } catch (...) {
        decode_failure = std::current_exception();
    }
    {
        const std::lock_guard lock(handoff.mutex);
        handoff.decoded = true;
        handoff.abandoned = decode_failure != nullptr || reader->records.empty();
    }
    handoff.arrived.notify_one();
    if (writer.joinable())
        writer.join();
    else
        write();

    if (decode_failure)
        std::rethrow_exception(decode_failure);
    if (reader->records.empty())
        throw capture_unreadable();
    if (write_failure)
        std::rethrow_exception(write_failure);
    return {reader->records.size(), reader->lost_records};
}

} // namespace vantrel
