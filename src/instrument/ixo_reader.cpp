#include "instrument/ixo_reader.hpp"

#include "instrument/meter_conversions.hpp"
#include "instrument/record_layout.hpp"

#include "common/error.hpp"
#include "common/text_numbers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantrel {

namespace {

namespace layout = ixo_layout;

// The sum of the bytes [from, to), eight at a time: two 16-bit lanes per
// 32 bits gather the even and the odd bytes, folded before they can overflow.
std::uint32_t byte_sum(const std::uint8_t* from, const std::uint8_t* to)
{
    constexpr std::uint64_t low_bytes = 0x00FF00FF00FF00FFULL;
    constexpr std::size_t words_per_fold = 128; // 128 x 2 x 255 fits a 16-bit lane
    std::uint32_t sum = 0;
    while (to - from >= 8) {
        std::uint64_t lanes = 0;
        for (std::size_t k = 0; k < words_per_fold && to - from >= 8; ++k, from += 8) {
            std::uint64_t word;
            std::memcpy(&word, from, sizeof word);
            lanes += (word & low_bytes) + ((word >> 8) & low_bytes);
        }
        for (int lane = 0; lane < 4; ++lane, lanes >>= 16)
            sum += static_cast<std::uint32_t>(lanes & 0xFFFF);
    }
    for (; from < to; ++from)
        sum += *from;
    return sum;
}

// The temperature compensation of the first out.size() channels of one kind
// at one temperature, value for value what devfile::temp_adjustment gives,
// with the row check and the choice of form made once per record.
void fill_compensation(const devfile& d, bool a_channel, const devfile::bin_position& at,
                       std::vector<double>& out)
{
    const std::vector<double>& table = a_channel ? d.temp_adjustments_a : d.temp_adjustments_c;
    const std::size_t n = out.size();
    const std::size_t stride = d.num_tempbins;
    if (d.temp_bins.empty() || stride < d.temp_bins.size() || n * stride > table.size()) {
        // The device's own lookup reports the missing row.
        for (std::size_t j = 0; j < n; ++j)
            out[j] = d.temp_adjustment(a_channel, j, at);
        return;
    }
    const double* row = table.data() + at.low;
    switch (at.kind) {
    case devfile::bin_position::not_a_number:
        std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
        break;
    case devfile::bin_position::exact:
        for (std::size_t j = 0; j < n; ++j, row += stride)
            out[j] = row[0];
        break;
    case devfile::bin_position::between: {
        const double fraction = at.fraction; // held apart from the stores into out
        for (std::size_t j = 0; j < n; ++j, row += stride)
            out[j] = row[0] + fraction * (row[1] - row[0]);
        break;
    }
    }
}

// The pieces of a status text, appended in order: texts, and integers in decimal.
void append_part(std::string& out, std::string_view piece)
{
    out.append(piece);
}

template <typename Integer>
requires std::is_integral_v<Integer>
void append_part(std::string& out, Integer value)
{
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

template <typename... Parts> void append_parts(std::string& out, const Parts&... parts)
{
    (append_part(out, parts), ...);
}

// A status text built in one reused string: the texts of every record then
// cost no allocation.
template <typename... Parts> const std::string& compose(std::string& out, const Parts&... parts)
{
    out.clear();
    append_parts(out, parts...);
    return out;
}

// Signal over reference, kept off zero so that its logarithm stays finite.
double ratio(double signal, double reference)
{
    if (!(reference > 0))
        reference = 100.0;
    const double r = signal / reference;
    return (std::isnan(r) || r < 0.0005) ? 0.0005 : r;
}

} // namespace

ixo_reader::ixo_reader()
    : parent_reader({.poll_bytes = 2048,
                     .device_file_failure = "Unable to open device file.",
                     .device_file_errors_pass = true,
                     .close_failure_passes = true})
{
}

void ixo_reader::reset_decoder()
{
    sync_state_ = 0;
    decoded_ = false;
    record_start = 0;
    record_end = 0;
}

std::size_t ixo_reader::needed_from() const
{
    // A record waiting for its bytes needs them all; otherwise only the bytes
    // a pattern under way may have begun with.
    if (synced && !decoded_)
        return record_start;
    return buffer.size() >= 3 ? buffer.size() - 3 : 0;
}

void ixo_reader::shift_indices(std::size_t count)
{
    record_start -= std::min(count, record_start);
    record_end -= std::min(count, record_end);
}

std::size_t ixo_reader::pending_end() const
{
    return synced && !decoded_ ? layout_end(record_start, buffer.size()) : 0;
}

void ixo_reader::feed(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return;
    const std::size_t first_new = buffer.size();
    append_to_buffer(bytes, count);

    for (std::size_t i = first_new; i < buffer.size(); ++i) {
        const std::size_t end = pending_end();
        // Between patterns only an FF can start one: skip to the next, but
        // never past the last byte of a record whose length is known.
        if (sync_state_ == 0) {
            const std::size_t limit = end != 0 ? std::min(end - 1, buffer.size()) : buffer.size();
            const void* ff = std::memchr(buffer.data() + i, 0xFF, limit - i);
            if (ff == nullptr && limit == buffer.size())
                break;
            i = ff == nullptr
                    ? limit
                    : static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - buffer.data());
        }
        const std::uint8_t byte = buffer[i];
        advance_sync(byte);
        if (byte == 0xFF && sync_state_ % 2 == 1 && trace && trace->enabled())
            trace->line("foofspot " + std::to_string(sync_state_) + " found.");

        if (i + 1 == end) {
            // The record's length is known from its header and all its bytes
            // are in: it is decoded now, not when the next record begins, so a
            // stop or a cut line leaves no whole record undecoded. After a good
            // record the next pattern is looked for afresh, so that its trailer
            // cannot lend its last bytes to a false one; after a bad one (cut
            // short, say) its last bytes may well begin the next pattern.
            if (close_record(end))
                sync_state_ = 0;
            decoded_ = true;
            continue;
        }
        if (sync_state_ < 4)
            continue;

        sync_state_ = 0;
        const std::size_t sync_at = i - 3;
        if (synced && !decoded_) {
            // A pattern before the record's layout ended: the record was cut
            // short (or its header damaged), and is lost.
            close_record(sync_at);
        }
        synced = true;
        decoded_ = false;
        record_start = sync_at;
    }
}

bool ixo_reader::close_record(std::size_t end)
{
    record_end = end;
    bool good = true;
    try {
        decode_record(record_start, record_end);
    } catch (const error&) {
        count_lost(1);
        good = false;
    }
    const auto seen = static_cast<std::int32_t>(decoded_count) + lost_records;
    helper->show_progress(compose(status_text_, lost_records, " of ", seen, " records lost"));
    return good;
}

void ixo_reader::advance_sync(std::uint8_t byte)
{
    // A byte that breaks the pattern is not taken as a new start.
    const bool wants_ff = sync_state_ % 2 == 0;
    if (byte == (wants_ff ? 0xFF : 0x00))
        ++sync_state_;
    else
        sync_state_ = 0;
}

std::size_t ixo_reader::layout_end(std::size_t start, std::size_t limit) const
{
    // The wavelength count is only trusted when the header lies before the limit.
    if (limit - start < layout::header_size)
        return 0;
    return start + layout::record_size(buffer[start + layout::wavelength_count]);
}

void ixo_reader::decode_record(std::size_t start, std::size_t end)
{
    const std::size_t available = end - start;
    // A spurious sync pattern in the data, or a stream cut mid-record, leaves
    // fewer bytes than the layout needs; such a record is lost, never overread.
    if (available < layout::header_size)
        throw error("Record is shorter than its header.");
    const std::uint8_t* r = buffer.data() + start;

    packet& p = scratch_;
    for (std::size_t k = 0; k < p.sync_bytes.size(); ++k)
        p.sync_bytes[k] = r[k];
    p.record_length = be16(r + layout::record_length);
    p.packet_type = r[layout::packet_type];
    p.reserved = r[layout::reserved];
    p.aux_byte_8 = r[layout::aux_byte_8];
    p.serial_number = be24(r + layout::serial_number);
    p.aux_word_12 = be16(r + layout::aux_word_12);
    p.pressure_counts = be16(r + layout::pressure_counts);
    p.aux_word_16 = be16(r + layout::aux_word_16);
    p.ext_temp_counts = be16(r + layout::ext_temp_counts);
    p.int_temp_counts = be16(r + layout::int_temp_counts);
    p.aux_word_22 = be16(r + layout::aux_word_22);
    p.aux_word_24 = be16(r + layout::aux_word_24);
    p.time_stamp = be32(r + layout::time_stamp);
    p.aux_byte_30 = r[layout::aux_byte_30];
    p.num_wavelengths = r[layout::wavelength_count];
    serial_number = static_cast<std::int32_t>(p.serial_number);

    const bool tracing = trace && trace->enabled();
    if (tracing)
        trace->line("foofspot is " + std::to_string(start) + ", z is " + std::to_string(start) +
                    ", and time is " + std::to_string(p.time_stamp));

    const std::size_t n = p.num_wavelengths;
    const std::size_t device_count = device->a_wavelengths.size();
    if (tracing)
        trace->line("Devfile wavelengths " + std::to_string(device_count) + " device wavelengths " +
                    std::to_string(n));
    // The offset lists are checked too, so a device with short lists cannot be overread.
    if (n != device_count || device->a_offsets.size() < n || device->c_offsets.size() < n)
        throw error("ac meter does not have the same number of wavelengths as the device file.");
    num_wavelengths = static_cast<std::int32_t>(n);

    if (available < layout::record_size(n))
        throw error("Record is shorter than its layout.");

    // Sized once and filled in place: this loop runs for every record of an acquisition.
    p.c_reference.resize(n);
    p.a_reference.resize(n);
    p.c_signal.resize(n);
    p.a_signal.resize(n);
    const std::uint8_t* w = r + layout::header_size;
    for (std::size_t j = 0; j < n; ++j, w += layout::bytes_per_wavelength) {
        p.c_reference[j] = be16(w + layout::c_reference);
        p.a_reference[j] = be16(w + layout::a_reference);
        p.c_signal[j] = be16(w + layout::c_signal);
        p.a_signal[j] = be16(w + layout::a_signal);
    }
    const std::uint8_t* trailer = r + layout::checksum_at(n);
    p.checksum = be16(trailer);
    p.pad_byte = trailer[layout::pad_byte];
    if (tracing)
        trace->line("Pad byte " + std::to_string(p.pad_byte) + "\nSupposed to be checksum " +
                    std::to_string(p.checksum));
    if (p.pad_byte != 0)
        throw error("Pad byte is not zero.");

    convert(p, start);
}

void ixo_reader::convert(packet& p, std::size_t start)
{
    const std::size_t n = p.num_wavelengths;
    const std::size_t checksum_at = start + layout::checksum_at(n);
    const std::uint32_t sum = byte_sum(buffer.data() + start, buffer.data() + checksum_at);
    if ((sum & 0xFFFFU) != p.checksum) {
        // A damaged record is lost like any other that cannot be read.
        if (trace && trace->enabled())
            trace->line("Failed checksum; added to " + std::to_string(sum) + "\n, expected " +
                        std::to_string(p.checksum));
        throw error("Failed checksum.");
    }

    current.time = elapsed_time(p.time_stamp);
    count_skipped(current.time);

    const double t = ixo_internal_temperature(p.int_temp_counts);
    p.ext_temperature = ixo_external_temperature(p.ext_temp_counts);

    // Every value of both lists is written below.
    current.a.resize(n);
    current.c.resize(n);
    const devfile::bin_position at = device->locate_bin(t);
    // The compensation goes into the record's lists first; the counts are added on top.
    fill_compensation(*device, false, at, current.c);
    fill_compensation(*device, true, at, current.a);
    const double* c_offsets = device->c_offsets.data();
    const double* a_offsets = device->a_offsets.data();
    for (std::size_t j = 0; j < n; ++j) {
        const double c_ratio = ratio(p.c_signal[j], p.c_reference[j]);
        const double a_ratio = ratio(p.a_signal[j], p.a_reference[j]);
        current.c[j] = c_offsets[j] - 4.0 * std::log(c_ratio) + current.c[j];
        current.a[j] = a_offsets[j] - 4.0 * std::log(a_ratio) + current.a[j];
    }

    show_status(p, t);
    packets.push_back(std::move(p));
    // Only the newest packet keeps its raw counts: nothing reads an older
    // one's, and a day of them would take over a gigabyte. Its spectra are in
    // the records. The older lists are reused for the next record.
    if (packets.size() > 1) {
        packet& older = packets[packets.size() - 2];
        scratch_.c_reference.swap(older.c_reference);
        scratch_.a_reference.swap(older.a_reference);
        scratch_.c_signal.swap(older.c_signal);
        scratch_.a_signal.swap(older.a_signal);
        if (!keep_all_packets)
            packets.erase(packets.begin(), packets.end() - 1);
    }
    // The Ixo reports no pressure this program can convert.
    add_record(packets.back().ext_temperature, std::numeric_limits<double>::quiet_NaN(), start);
}

void ixo_reader::show_status(const packet& p, double internal_temp)
{
    const std::uint32_t elapsed = p.time_stamp - first_time_stamp;
    helper->show_time_stamp(compose(status_text_, "Time stamp: ", elapsed));

    const auto device_serial = static_cast<std::uint32_t>(device->serial_number);
    compose(status_text_, "ixo", zero_padded(p.serial_number, 3));
    if (p.serial_number != device_serial)
        append_parts(status_text_, "\tSerial number of devfile: ", device_serial);
    helper->show_serial(status_text_);

    helper->show_internal_temp(
        compose(status_text_, "Internal temperature: ", text::fixed(internal_temp, 1)));
    helper->show_external_temp(
        compose(status_text_, "External temperature: ", text::fixed(p.ext_temperature, 1)));
}

} // namespace vantrel
