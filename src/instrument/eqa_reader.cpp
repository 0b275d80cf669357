/*
 * Turns the byte stream of an Eqa meter into absorption records. feed appends bytes to buffer and
 * calls step until it can go no further. step dispatches on parse_mode, which moves from 0
 * (seeking the 00 FF 00 FF pattern) to 1 (header), 2 (one call per time group), 3 (references,
 * internal temperature and checksum) and 4 (conversion), then back to 0. cursor, record_start and
 * checksum_position index into buffer, so whoever trims its front must keep everything from
 * needed_from and pass the count removed to shift_indices. When tracing, each stage appends hex
 * text to dump_, and flush_dump passes it on one whole line at a time.
 */
#include "instrument/eqa_reader.hpp"

#include "instrument/meter_conversions.hpp"
#include "instrument/record_layout.hpp"

#include "common/error.hpp"
#include "common/text_numbers.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace vantrel {

namespace {

namespace layout = eqa_layout;
using layout::channels;
using layout::groups;
using layout::wavelengths;

// A header field's place from the cursor: the header is read once the sync
// pattern lies behind it.
constexpr std::size_t after_sync(std::size_t field)
{
    // Layout offsets count from the first sync byte, so subtracting the pattern's length gives the
    // offset from the cursor, which stands just past the pattern.
    return field - layout::sync.size();
}

// The bytes from the cursor to the first time group, all of which read_header needs before it
// starts.
constexpr std::size_t header_bytes = after_sync(layout::first_group);
// The span from the reference counts to the end of the record, which read_references needs fully
// buffered.
constexpr std::size_t tail_bytes = layout::record_size - layout::references; // through the pad byte

// A three-byte count: the third byte is a fraction of a count and is dropped.
std::int32_t count24(const std::uint8_t* p)
{
    // Only the first two bytes are read, so the result lies in 0..65535.
    return static_cast<std::int32_t>(le16(p));
}

// Six packed-decimal digits, the units in the low nibble of the first byte.
std::uint32_t packed_decimal(const std::uint8_t* p)
{
    // k runs from the last byte down to the first, so the last byte holds the top two digits:
    // bytes 21 43 65 give 65, then 6543, then 654321.
    std::uint32_t value = 0;
    for (std::size_t k = layout::serial_bytes; k-- > 0;)
        value = value * 100 + (p[k] >> 4) * 10U + (p[k] & 0x0FU);
    return value;
}

std::string hex(std::uint8_t b)
{
    // Two uppercase digits, high nibble first: 0x0A gives "0A".
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0x0F]};
}

// The three bytes of a count, last byte first, as the meter's manual lists them.
std::string hex_reversed(const std::uint8_t* p)
{
    return hex(p[2]) + " " + hex(p[1]) + " " + hex(p[0]) + "  ";
}

// Signal over reference, kept off zero so that its logarithm stays finite.
double ratio(double signal, double reference)
{
    // A reference that is zero, negative or NaN is replaced by 100. A ratio below 0.0005,
    // including one from a zero or negative signal, is raised to 0.0005, so ln never goes below
    // about -7.6.
    if (!(reference > 0))
        reference = 100.0;
    const double r = signal / reference;
    return r < 0.0005 ? 0.0005 : r;
}

} // namespace

eqa_reader::eqa_reader()
    : parent_reader({.poll_bytes = 4096,
                     .device_file_failure = "Unable to open Device File.",
                     .device_file_errors_pass = false,
                     .close_failure_passes = false})
{
    // The wavelength count comes from the record layout, not from the device file; check_device
    // rejects a device file that disagrees with it.
    num_wavelengths = static_cast<std::int32_t>(wavelengths);
}

// Returns to the sync search and drops any part-read packet and any pending trace text, so the
// next bytes are treated as a fresh stream.
void eqa_reader::reset_decoder()
{
    cursor = 0;
    parse_mode = 0;
    record_start = 0;
    checksum_position = 0;
    group_index_ = 0;
    sync_state_ = 0;
    packet_ = packet{};
    dump_.clear();
}

// During the search sync_state_ is at most 3, so at most three bytes before the cursor can belong
// to a partly matched pattern; that is why cursor - 3 is kept.
std::size_t eqa_reader::needed_from() const
{
    // While a pattern is sought only the bytes it may have begun with are
    // needed; within a record, every byte from its start (the checksum sums them).
    if (parse_mode == 0)
        return std::min(buffer.size(), cursor >= 3 ? cursor - 3 : 0);
    return std::min(buffer.size(), record_start);
}

void eqa_reader::shift_indices(std::size_t count)
{
    // Each index is clamped at zero, so an index that pointed into the dropped bytes now points at
    // the start of the buffer.
    cursor -= std::min(count, cursor);
    record_start -= std::min(count, record_start);
    checksum_position -= std::min(count, checksum_position);
}

void eqa_reader::feed(const std::uint8_t* bytes, std::size_t count)
{
    if (count > 0)
        buffer.insert(buffer.end(), bytes, bytes + count);
    try {
        // After each step only whole trace lines are passed on. Once no step can advance, the
        // unfinished tail is flushed as well.
        while (step())
            flush_dump(false);
    } catch (...) {
        // On an error the pending trace text, including any failure message, is written out before
        // the error goes on to the caller.
        flush_dump(true);
        throw;
    }
    flush_dump(true);
}

void eqa_reader::flush_dump(bool all)
{
    if (dump_.empty())
        return;
    if (tracing()) {
        // rfind returns npos when there is no newline, and npos + 1 wraps to 0. A partial line
        // therefore stays in dump_ until it is finished.
        const std::size_t end = all ? dump_.size() : dump_.rfind('\n') + 1;
        if (end == 0)
            return;
        trace->line(std::string_view(dump_).substr(0, end));
        dump_.erase(0, end);
    } else {
        dump_.clear();
    }
}

bool eqa_reader::step()
{
    // A handler returns false only when it needs more bytes, which ends feed's loop. Conversion
    // always returns true, so the search resumes at once.
    switch (parse_mode) {
    case 0:
        return search_sync();
    case 1:
        return read_header();
    case 2:
        return read_group();
    case 3:
        return read_references();
    case 4:
        convert();
        return true;
    default:
        parse_mode = 0;
        return true;
    }
}

bool eqa_reader::search_sync()
{
    const bool dumping = tracing();
    for (; cursor < buffer.size(); ++cursor) {
        const std::uint8_t b = buffer[cursor];
        if (dumping)
            dump_ += hex(b) + " ";
        // States 1 and 3 wait for FF; a 00 there may itself begin the pattern.
        if (sync_state_ % 2 == 0)
            sync_state_ = b == 0x00 ? sync_state_ + 1 : 0;
        else
            sync_state_ = b == 0xFF ? sync_state_ + 1 : (b == 0x00 ? 1 : 0);
        // The states accept 00, FF, 00 and FF in turn. The bytes 00 00 FF 00 FF run the state
        // through 1, 1, 2, 3 and 4, so a repeated 00 does not lose the match.
        if (sync_state_ == 4) {
            sync_state_ = 0;
            // The cursor steps past the last FF, where read_header's offsets begin.
            ++cursor;
            parse_mode = 1;
            return true;
        }
    }
    return false;
}

bool eqa_reader::read_header()
{
    // The header is read in one go, and only once every byte up to the first group is buffered.
    if (unread() < header_bytes)
        return false;
    const std::size_t header_at = cursor;
    // The record's fields by their offsets; the cursor stands just past the sync pattern.
    const auto field = [p = buffer.data() + header_at](std::size_t offset) { return p + after_sync(offset); };
    const bool dumping = tracing();
    // record_start is the first sync byte. The checksum sum starts there, and it is the position
    // handed to add_record.
    record_start = cursor >= layout::sync.size() ? cursor - layout::sync.size() : 0;
    packet_ = packet{};
    group_index_ = 0;

    const std::uint8_t* length = field(layout::record_length);
    packet_.record_length = le16(length);
    if (dumping) {
        dump_ += '\n';
        dump_ += hex(length[0]) + " " + hex(length[1]) +
                 "       ;record length:         " + std::to_string(packet_.record_length) + "\n";
    }
    const std::uint8_t* serial = field(layout::serial_number);
    packet_.serial_number = packed_decimal(serial);
    const std::uint8_t meter_type = *field(layout::meter_type);
    // The bytes read so far are passed in every case, so a rejected header
    // cannot stall the decoder on the same bytes.
    cursor = header_at + after_sync(layout::meter_type + 1);
    if (meter_type == layout::ixo_meter_type) {
        lose_record();
        throw error("This is an ixo meter, not an eqa!");
    }
    // The length field must equal the checksum's offset in the layout. Otherwise the search
    // restarts from the bytes after the meter type.
    if (packet_.record_length != layout::checksum) {
        parse_mode = 0;
        if (dumping)
            dump_ += "Pack record length not correct.\n";
        lose_record();
        throw error("Pack record length not correct");
    }

    serial_number = static_cast<std::int32_t>(packet_.serial_number);
    const auto device_serial = static_cast<std::uint32_t>(device->serial_number);
    // The serial is shown zero-padded to three digits, with the device file's serial appended when
    // the two differ.
    std::string serial_text = "eqa" + zero_padded(packet_.serial_number, 3);
    if (packet_.serial_number != device_serial)
        serial_text += "\tSerial number in devfile: " + std::to_string(device_serial);
    helper->show_serial(serial_text);
    if (dumping)
        dump_ += hex(serial[0]) + " " + hex(serial[1]) + " " + hex(serial[2]) + " " + hex(meter_type) +
                 " ;Serial number:         " + std::to_string(packet_.serial_number) + "\n";

    packet_.status = le16(field(layout::status));
    packet_.filter_wheel = le16(field(layout::filter_wheel));
    packet_.pressure_counts = le16(field(layout::pressure_counts));
    packet_.reserved = le16(field(layout::reserved));
    if (dumping) {
        const auto word = [&](std::size_t offset, const char* label, std::uint32_t value) {
            const std::uint8_t* w = field(offset);
            dump_ += hex(w[0]) + " " + hex(w[1]) + "       ;" + label + std::to_string(value) + "\n";
        };
        word(layout::status, "status:                ", packet_.status);
        word(layout::filter_wheel, "filter wheel:          ", packet_.filter_wheel);
        word(layout::pressure_counts, "pressure counts:       ", packet_.pressure_counts);
        word(layout::reserved, "reserved:              ", packet_.reserved);
    }
    // The cursor jumps to the first group, past any header bytes not decoded here.
    cursor = header_at + header_bytes;
    parse_mode = 2;
    return true;
}

bool eqa_reader::read_group()
{
    // A group is one time word followed by a count for every channel, and it is taken only when
    // fully buffered.
    if (unread() < layout::group_bytes)
        return false;
    const std::uint8_t* p = buffer.data() + cursor;
    const bool dumping = tracing();

    // The time is stored raw; convert later turns it into elapsed milliseconds.
    packet_.group_times[static_cast<std::size_t>(group_index_)] = static_cast<std::int32_t>(le16(p));
    if (dumping)
        dump_ += hex(p[1]) + " " + hex(p[0]) + "  ";
    for (std::size_t k = 0; k < channels; ++k) {
        const std::uint8_t* count = p + layout::group_counts + layout::count_bytes * k;
        // Signals are appended group by group, so signal k of group g sits at channels * g + k,
        // the index convert uses.
        packet_.signals.push_back(count24(count));
        if (dumping)
            dump_ += hex_reversed(count);
    }
    if (dumping)
        dump_ += " ;Time and signal data\n";
    cursor += layout::group_bytes;

    // After the last group, the reference counts follow.
    if (++group_index_ == static_cast<int>(groups)) {
        group_index_ = 0;
        parse_mode = 3;
    }
    return true;
}

bool eqa_reader::read_references()
{
    // Through the pad byte, so that a good record is taken whole.
    if (unread() < tail_bytes)
        return false;
    const std::uint8_t* p = buffer.data() + cursor;
    const bool dumping = tracing();

    for (std::size_t k = 0; k < channels; ++k) {
        const std::uint8_t* count = p + layout::count_bytes * k;
        // References are read once per record and shared by all of its groups.
        packet_.references.push_back(count24(count));
        if (dumping)
            dump_ += hex_reversed(count);
    }
    if (dumping)
        dump_ += " ; Reference data \n";
    // Layout offsets minus the references offset give positions relative to p, which stands at the
    // first reference count.
    const std::uint8_t* q = p + (layout::int_temp_counts - layout::references);
    packet_.int_temp_counts = le16(q);
    if (dumping)
        dump_ += hex(q[0]) + " " + hex(q[1]) +
                 "       ; internal temp counts: " + std::to_string(packet_.int_temp_counts) + "\n";

    checksum_position = cursor + (layout::checksum - layout::references);
    const std::uint8_t* checksum = buffer.data() + checksum_position;
    packet_.checksum = le16(checksum);
    if (dumping)
        dump_ += hex(checksum[0]) + " " + hex(checksum[1]) +
                 "       ; Checksum:             " + std::to_string(packet_.checksum) + "  ";
    // The cursor now stands on the pad byte, which is consumed only when the checksum matches.
    cursor = checksum_position + (layout::pad_byte - layout::checksum);

    std::uint32_t sum = 0;
    // The sum covers every byte from the first sync byte up to the checksum, and only its low 16
    // bits are compared: bytes summing to 70000 match a checksum of 4464.
    for (std::size_t k = record_start; k < checksum_position; ++k)
        sum += buffer[k];
    if ((sum & 0xFFFFU) == packet_.checksum) {
        if (dumping)
            dump_ += "\n";
        packet_.pad_byte = buffer[cursor];
        ++cursor;
        parse_mode = 4;
    } else {
        if (dumping)
            dump_ += "Failed checksum; added to " + std::to_string(sum) + "\n, expected " +
                     std::to_string(packet_.checksum) + "\n";
        // On a failed checksum the packet data is cleared and the search restarts at the pad byte,
        // so a pattern lying inside the bad record can still be found.
        packet_.signals.clear();
        packet_.references.clear();
        packet_.group_times.fill(0);
        parse_mode = 0;
        lose_record();
    }
    return true;
}

void eqa_reader::check_device() const
{
    const devfile& d = *device;
    std::size_t a_channels = 0;
    for (const bool is_a : d.channel_is_a)
        a_channels += is_a ? 1 : 0;
    // Every order entry must be a valid index into the per-type arrays that convert fills.
    const auto orders_valid = [](const std::vector<std::int32_t>& order) {
        if (order.size() != wavelengths)
            return false;
        for (const std::int32_t i : order)
            if (i < 0 || i >= static_cast<std::int32_t>(wavelengths))
                return false;
        return true;
    };
    // Guards the lookups of the conversion: a device file that is missing or
    // not an Eqa one would otherwise index past its lists.
    if (d.channel_is_a.size() != channels || a_channels != wavelengths || !orders_valid(d.a_order) ||
        !orders_valid(d.c_order) || d.a_offsets.size() < wavelengths || d.c_offsets.size() < wavelengths ||
        d.temp_bins.empty() || d.temp_bins.size() > d.num_tempbins ||
        d.temp_adjustments_a.size() < wavelengths * d.num_tempbins ||
        d.temp_adjustments_c.size() < wavelengths * d.num_tempbins)
        throw error("The device file does not describe the nine a and nine c channels of an eqa meter.");
}

void eqa_reader::convert()
{
    // Whatever happens to this record, the decoder looks for the next one.
    parse_mode = 0;
    try {
        check_device();
    } catch (const error&) {
        lose_record();
        throw;
    }
    const devfile& d = *device;
    const bool dumping = tracing();

    // The internal temperature is found once per record and, through locate_bin below, selects the
    // temperature-adjustment bins for every group.
    const double temperature = eqa_internal_temperature(packet_.int_temp_counts);
    helper->show_internal_temp("Internal Temp: " + text::fixed(temperature, 1));
    helper->show_external_temp("");

    for (std::size_t g = 0; g < groups; ++g) {
        auto t = static_cast<std::uint32_t>(packet_.group_times[g]);
        if (dumping)
            dump_ += "\nTime:  " + std::to_string(t) + "\n";
        // Before the first decoded record, rollover tracking starts over, so a new stream begins
        // with zero rollovers.
        if (decoded_count == 0) {
            rollover_count_ = 0;
            previous_group_time_ = 0;
            first_time_stamp = 0;
        }
        // A time lower than the previous group's counts as one wrap of the counter.
        if (t < previous_group_time_) {
            ++rollover_count_;
            if (dumping)
                dump_ += "Rollover event #" + std::to_string(rollover_count_) + " occured.\n";
        }
        previous_group_time_ = t;
        // The meter's counter runs in 10 ms steps and wraps at 16 bits.
        if (rollover_count_ != 0)
            t = t + 40 + rollover_count_ * 65535U;
        // Example: if 20 follows 65530, rollover_count_ is 1 and t becomes 20 + 40 + 65535 =
        // 65595, then 655950 ms.
        t *= 10;
        if (dumping)
            dump_ += "Time:  " + std::to_string(t) + "\n";

        current.a.clear();
        current.c.clear();
        // The group's raw time is replaced by the elapsed time, and the running-time display after
        // the loop reads that value.
        current.time = elapsed_time(t);
        count_skipped(current.time);
        packet_.group_times[g] = static_cast<std::int32_t>(static_cast<std::uint32_t>(current.time));

        std::array<double, wavelengths> a_signal{}, a_reference{}, c_signal{}, c_reference{};
        std::size_t na = 0;
        std::size_t nc = 0;
        // Channels are split by type in the device file's line order, so a_signal[n] is the n-th a
        // line's count, paired with that channel's reference.
        for (std::size_t k = 0; k < channels; ++k) {
            const double signal = packet_.signals[channels * g + k];
            const double reference = packet_.references[k];
            if (d.channel_is_a[k]) {
                a_signal[na] = signal;
                a_reference[na++] = reference;
            } else {
                c_signal[nc] = signal;
                c_reference[nc++] = reference;
            }
        }

        current.a.reserve(wavelengths);
        current.c.reserve(wavelengths);
        const devfile::bin_position at = d.locate_bin(temperature);
        // a_order and c_order pick which line's counts serve the i-th shortest wavelength. The
        // value is the offset minus ln(signal/reference) over the path length, plus the
        // temperature term. Example: a ratio of 0.5 with a path length of 0.25 gives 0.693 / 0.25
        // = 2.77 above the offset.
        for (std::size_t i = 0; i < wavelengths; ++i) {
            const auto ai = static_cast<std::size_t>(d.a_order[i]);
            const auto ci = static_cast<std::size_t>(d.c_order[i]);
            const double c_ratio = ratio(c_signal[ci], c_reference[ci]);
            const double a_ratio = ratio(a_signal[ai], a_reference[ai]);
            current.c.push_back(d.c_offsets[i] - std::log(c_ratio) / d.path_length +
                                d.temp_adjustment(false, i, at));
            current.a.push_back(d.a_offsets[i] - std::log(a_ratio) / d.path_length +
                                d.temp_adjustment(true, i, at));
        }

        // Only the newest packet keeps the record's raw counts: nothing reads an
        // older one's, and each group would otherwise hold its own copy of them.
        if (!packets.empty()) {
            std::vector<std::int32_t>().swap(packets.back().signals);
            std::vector<std::int32_t>().swap(packets.back().references);
        }
        // Each group keeps its own copy of the packet, then adds one record at record_start.
        keep_packet(packet(packet_));
        // The Eqa has no water temperature sensor, and no pressure this program converts.
        add_record(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                   record_start);
    }
    show_lost();

    std::string running = "Time running (ms): ";
    running += std::to_string(packet_.group_times[groups - 1]);
    helper->show_time_stamp(running);
    // The raw counts are released here; the next read_header resets the rest of the packet.
    packet_.signals.clear();
    packet_.references.clear();
}

void eqa_reader::lose_record()
{
    // A record carries ten spectra, each a record of the data: all are lost.
    count_lost(static_cast<std::int32_t>(groups));
    show_lost();
}

void eqa_reader::show_lost()
{
    // Records seen are those decoded plus those lost, so the line reads, for example, "10 of 40
    // records lost".
    const auto seen = static_cast<std::int32_t>(decoded_count) + lost_records;
    helper->show_progress(std::to_string(lost_records) + " of " + std::to_string(seen) + " records lost");
}

} // namespace vantrel
