/*
 * Holds the work shared by the meter readers: loading the device file, opening and closing the
 * port, keeping the byte buffer, and collecting records with their onboard readings and stream
 * offsets. A reader built without traits returns at once from every port and file operation. A
 * meter's reader passes traits that set its poll size and error handling, and overrides feed,
 * reset_decoder, needed_from and shift_indices. Its decoder uses the protected helpers to append
 * bytes, time records, add them and count losses. The owner drains results with take_records and
 * trims the buffer with release_decoded, while bytes_released keeps offsets counted from the
 * stream's first byte.
 */
#include "instrument/parent_reader.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/input_file.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "instrument/eqa_reader.hpp"
#include "instrument/ixo_reader.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

namespace vantrel {

parent_reader::parent_reader()
    : device(std::make_unique<devfile>()), helper(std::make_unique<ACR_Helper>()),
      trace(std::make_shared<diagnostic_sink>())
{
}

parent_reader::parent_reader(const reader_traits& traits) : parent_reader()
{
    // Delegation builds the plain reader's members first. Setting traits afterwards is what lets
    // the port and file operations act.
    traits_ = traits;
}

parent_reader::~parent_reader() = default;

void parent_reader::open_device_file(const std::string& path)
{
    if (!traits_)
        return;
    // Loaded aside, so that a file that fails leaves the previous calibration in place.
    auto loaded = std::make_unique<devfile>();
    try {
        loaded->load(path);
    } catch (const error&) {
        // A load error reaches the caller with its own text only when the traits allow it. Every
        // other failure gets the traits' message.
        if (traits_->device_file_errors_pass)
            throw;
        throw error(std::string(traits_->device_file_failure));
    } catch (...) {
        throw error(std::string(traits_->device_file_failure));
    }
    device = std::move(loaded);
}

void parent_reader::save_raw(const std::string& path)
{
    if (!traits_)
        return;
    // Only the bytes still in the buffer are written, so after a release_decoded the file starts
    // at stream byte bytes_released.
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    file_output::write_file(path, bytes, "Unable to open file for saving.");
}

void parent_reader::set_port(std::int32_t number)
{
    port_number = number;
}

void parent_reader::set_port_name(const std::string& name)
{
    port_name = name;
}

void parent_reader::start()
{
    if (!traits_)
        return;
    // Everything is cleared before reset_decoder, whose place indexes this buffer. The port opens
    // last, so a failed open leaves a clean, empty reader.
    buffer.clear();
    packets.clear();
    records.clear();
    onboard.clear();
    offsets.clear();
    decoded_count = 0;
    bytes_released = 0;
    lost_records = 0;
    any_good_ = false;
    damaged_since_good_ = 0;
    step_count_ = 0;
    synced = false;
    reset_decoder();
    open_port();
}

void parent_reader::poll()
{
    if (!traits_ || !port)
        return;
    std::vector<std::uint8_t> chunk(traits_->poll_bytes);
    const std::size_t got = port->read(chunk.data(), chunk.size());
    // The port may return fewer bytes than asked, including none; only those are fed.
    feed(chunk.data(), got);
}

void parent_reader::stop()
{
    if (!traits_ || !port)
        return;
    try {
        port->close();
    } catch (...) {
        if (traits_->close_failure_passes)
            throw;
        // A port that will not close is of no further use to this reader either way.
    }
}

// A plain reader has no decoder: what it is fed goes nowhere.
void parent_reader::feed(const std::uint8_t* /*bytes*/, std::size_t /*count*/) {}

void parent_reader::open_port()
{
    // With no factory the error still names the port as it would have been opened.
    if (!make_port)
        throw error(port_name.empty() ? "Could Not Open COM" + std::to_string(port_number)
                                      : "Could Not Open " + port_name);
    port = make_port();
    // The baud rate comes from the device file loaded when the port is made.
    port->baud_rate = device->baud_rate;
    if (port_name.empty())
        port->open(port_number);
    else
        port->open_named(port_name);
}

void parent_reader::append_to_buffer(const std::uint8_t* bytes, std::size_t count)
{
    // Untouched capacity costs address space only, not memory.
    if (buffer.capacity() - buffer.size() < count)
        buffer.reserve(std::max(buffer.size() + count, 4 * buffer.capacity()));
    buffer.insert(buffer.end(), bytes, bytes + count);
}

double parent_reader::elapsed_time(std::uint32_t meter_time)
{
    if (decoded_count == 0) {
        first_time_stamp = meter_time;
        return 0.0;
    }
    // The unsigned subtraction wraps, so a counter rollover still gives a forward difference.
    // Example: first 0xFFFFFFF0, now 0x10, result 32 ms.
    return static_cast<double>(static_cast<std::uint32_t>(meter_time - first_time_stamp));
}

void parent_reader::add_record(double water_temperature, double pressure, std::size_t start)
{
    records.push_back(current);
    onboard.push_back({current.time, pressure, 0.0, water_temperature});
    offsets.push_back(bytes_released + start);
    ++decoded_count;
}

void parent_reader::keep_packet(packet&& p)
{
    if (!keep_all_packets)
        packets.clear();
    packets.push_back(std::move(p));
}

void parent_reader::release_decoded(std::uint64_t keep_from)
{
    std::size_t count = needed_from();
    // Example: bytes_released 1000, needed_from 300, keep_from 1200 releases min(300, 200) = 200.
    // A keep_from below bytes_released releases nothing.
    if (keep_from < received())
        count = std::min<std::size_t>(
            count,
            static_cast<std::size_t>(std::max<std::uint64_t>(keep_from, bytes_released) - bytes_released));
    if (count == 0)
        return;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    bytes_released += count;
    // This keeps the decoder's indices pointing at the same bytes after the front is erased.
    shift_indices(count);
}

void parent_reader::take_records(std::deque<ixo_data>& to, std::deque<ctd_struct>& onboard_to,
                                 std::deque<std::uint64_t>& offsets_to)
{
    // Records are moved and the other two lists copied, then all three are cleared together so
    // their rows stay aligned.
    std::move(records.begin(), records.end(), std::back_inserter(to));
    onboard_to.insert(onboard_to.end(), onboard.begin(), onboard.end());
    offsets_to.insert(offsets_to.end(), offsets.begin(), offsets.end());
    records.clear();
    onboard.clear();
    offsets.clear();
}

void parent_reader::count_lost(std::int32_t count)
{
    lost_records += count;
    damaged_since_good_ += count;
}

void parent_reader::count_skipped(double time_ms)
{
    const double step = time_ms - last_good_time_;
    const bool had_one = any_good_;
    any_good_ = true;
    last_good_time_ = time_ms;
    const std::int32_t damaged = std::exchange(damaged_since_good_, 0);
    // The first good record, or a step that does not go forward, only sets the new origin. The
    // damage count is reset either way.
    if (!had_one || !(step > 0.0))
        return;
    // The record interval: the median of the latest steps (a gap is not one of them).
    const std::size_t known = std::min(step_count_, steps_.size());
    double interval = 0.0;
    // A median needs at least three stored steps; known never exceeds the ring's eight slots.
    if (known >= 3) {
        std::array<double, 8> sorted = steps_;
        std::nth_element(sorted.begin(), sorted.begin() + known / 2, sorted.begin() + known);
        interval = sorted[known / 2];
    }
    // Example: interval 250 ms, step 1000 gives llround(4) - 1 = 3 missing. If 1 was already
    // counted as damaged, 2 are added. A gap is never stored as a step.
    if (interval > 0.0 && step > 1.5 * interval) {
        const auto missing = static_cast<std::int32_t>(std::llround(step / interval)) - 1;
        if (missing > damaged)
            lost_records += missing - damaged;
        return;
    }
    // The ring overwrites its oldest step once eight are stored.
    steps_[step_count_++ % steps_.size()] = step;
}

meter_model DetectModel(const std::string& path)
{
    try {
        input_file file = open_input(path, "");
        line_reader in(file.stream, file.size);
        return model_named_by(in.next_or_empty(), letter_case::any);
    } catch (const error&) {
        return meter_model::unknown;
    }
}

std::unique_ptr<parent_reader> reader_for_device_file(const std::string& path)
{
    switch (DetectModel(path)) {
    case meter_model::ixo:
        return std::make_unique<ixo_reader>();
    case meter_model::eqa:
        return std::make_unique<eqa_reader>();
    // Unknown models get no reader.
    default:
        return nullptr;
    }
}

} // namespace vantrel
