#pragma once

#include "common/diagnostics.hpp"
#include "dataset/ixo_data.hpp"
#include "instrument/acr_helper.hpp"
#include "instrument/devfile.hpp"
#include "instrument/packet.hpp"
#include "instrument/serial.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The base of the instrument readers: it owns the device file, the serial
// port and the status helper, and holds every byte received, every decoded
// packet and every converted record. Bytes flow port -> poll -> feed ->
// buffer -> decoder -> records. The port and the device file are handled
// here; a meter's reader adds its decoder (feed) and the few ways it differs.
class parent_reader {
public:
    // A plain reader, of no meter: it stands in before any acquisition, and
    // none of its operations opens a port, reads one or writes a file.
    parent_reader();
    virtual ~parent_reader();
    parent_reader(const parent_reader&) = delete;
    parent_reader& operator=(const parent_reader&) = delete;

    virtual void open_device_file(const std::string& path);
    virtual void save_raw(const std::string& path);
    virtual void set_port(std::int32_t port_number);
    virtual void start();
    virtual void poll();
    virtual void stop();
    virtual void feed(const std::uint8_t* bytes, std::size_t count);

    // A port given by name or path instead of a number.
    void set_port_name(const std::string& name);

    std::vector<std::uint8_t> buffer;
    std::vector<packet> packets;
    std::int32_t num_wavelengths = -1;
    std::int32_t lost_records = 0;
    std::uint32_t first_time_stamp = 0;
    std::unique_ptr<devfile> device;
    std::unique_ptr<Serial> port;
    bool synced = false;
    ixo_data current;
    std::deque<ixo_data> records;
    // For each record, the meter's own water temperature and pressure (NaN
    // where the meter has no such sensor or reading), at the record's time.
    std::deque<ctd_struct> onboard;
    // For each record, where its bytes begin in the stream (counted from the
    // first byte received): a raw capture cut there holds whole records.
    std::deque<std::uint64_t> offsets;
    // Records decoded since the start, whether or not they were taken away.
    std::size_t decoded_count = 0;
    // Bytes dropped from the front of `buffer` (release_decoded): the byte at
    // buffer[i] is byte bytes_released + i of the stream.
    std::uint64_t bytes_released = 0;
    // Every packet is kept (true), or only the newest: a long acquisition
    // reads nothing but the newest one's temperature.
    bool keep_all_packets = true;

    // Every byte received since the start.
    std::uint64_t received() const { return bytes_released + buffer.size(); }
    // Drops the bytes the decoder no longer needs from the front of
    // `buffer`, but none at or after stream byte `keep_from`.
    void release_decoded(std::uint64_t keep_from);
    // Moves the records decoded so far, with their onboard rows and offsets,
    // to the end of the given lists.
    void take_records(std::deque<ixo_data>& to, std::deque<ctd_struct>& onboard_to,
                      std::deque<std::uint64_t>& offsets_to);
    std::int32_t serial_number = -1;

    // The port a start opens: a number, or a name when one was given.
    std::int32_t port_number = 0;
    std::string port_name;
    // Makes the port at every start (the window and the command line give the real one).
    serial_factory make_port;
    std::unique_ptr<ACR_Helper> helper;
    // Decoder traces; silent unless someone listens.
    std::shared_ptr<diagnostic_sink> trace;

protected:
    // How the meters' readers differ around their decoders.
    struct reader_traits {
        std::size_t poll_bytes = 0; // asked of the port at each poll
        // The message of a device file that does not load.
        std::string_view device_file_failure;
        // The loader's own error text reaches the caller in its place.
        bool device_file_errors_pass = false;
        // Stop lets a port that will not close say so, rather than drop it quietly.
        bool close_failure_passes = false;
    };
    explicit parent_reader(const reader_traits& traits);

    // Forgets the decoder's place in the stream: a start empties the buffer
    // that place indexes.
    virtual void reset_decoder() {}

    // Appends received bytes to `buffer`, which grows in steps of four times
    // its size: an acquisition's stream is then copied far less often.
    void append_to_buffer(const std::uint8_t* bytes, std::size_t count);
    // Record time: 0 for the first record, later ones relative to it.
    double elapsed_time(std::uint32_t meter_time);
    // Appends the converted record `current` with the meter's own readings;
    // its bytes begin at buffer[start].
    void add_record(double water_temperature, double pressure, std::size_t start);
    // Adds a decoded packet, keeping only the newest unless every one is wanted.
    void keep_packet(packet&& p);
    // The buffer index before which the decoder needs no byte.
    virtual std::size_t needed_from() const { return buffer.size(); }
    // The decoder's buffer indices move back by `count` released bytes.
    virtual void shift_indices(std::size_t /*count*/) {}
    // Counts records the stream brought but that could not be read.
    void count_lost(std::int32_t count);
    // Before a good record at `time_ms` is added: a jump of the meter's
    // counter of more than one and a half record intervals means records
    // went by unseen (bytes lost on the line); those not already counted as
    // damaged are counted as lost.
    void count_skipped(double time_ms);

private:
    void open_port();

    std::optional<reader_traits> traits_; // none for a plain reader
    // The counter's story so far: the last good record's time, the records
    // counted as damaged since, and the latest steps between good records.
    double last_good_time_ = 0.0;
    bool any_good_ = false;
    std::int32_t damaged_since_good_ = 0;
    std::array<double, 8> steps_{};
    std::size_t step_count_ = 0;
};

// The reader for a device file's model, from the file's first line ("IXO"
// or "EQA" in any case). Returns nullptr when the line names neither.
std::unique_ptr<parent_reader> reader_for_device_file(const std::string& path);

// The meter a device file's first line names in any case ("IXO", "eqa");
// unknown when it names neither or the file cannot be read.
meter_model DetectModel(const std::string& path);

} // namespace vantrel
