#pragma once

#include "common/error.hpp"
#include "dataset/ixo_data.hpp"
#include "instrument/parent_reader.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

inline constexpr std::size_t replay_block_size = 4096;

// A replay's device file names neither meter: "Invalid device file".
struct invalid_device_file : error {
    invalid_device_file() : error("Invalid device file") {}
};

// A capture that gives no record with the device file:
// "Unable to read binary file.  Do you have the right devfile specified?".
struct capture_unreadable : error {
    capture_unreadable() : error("Unable to read binary file.  Do you have the right devfile specified?") {}
};

// Replays a raw capture through the reader of the device file's model into
// the data set, as a later conversion of an acquisition. `reader` is
// replaced by the new reader as soon as the model is known, so that it
// keeps the replayed bytes (for a raw save) even when the replay fails.
// The data set keeps its file name, CTD data and water blank; its records,
// wavelengths and channel layout become those of the capture.
// `trace`, when given, receives the decoder's traces.
void replay_capture(IXO_Data& ds, std::unique_ptr<parent_reader>& reader, const std::string& capture_path,
                    const std::string& device_path, std::shared_ptr<diagnostic_sink> trace = nullptr);

// What a replay into a file gives: the records written and those lost.
struct replay_counts {
    std::size_t records = 0;
    std::int32_t lost = 0;
};

// The output of replay_to_file could not be made or written (the message
// names no file: the caller knows it).
struct replay_output_failure : error {
    explicit replay_output_failure(const std::string& message) : error(message) {}
};

// Replays a capture into a meter-format data file at `output_path`: the
// bytes replay_capture, then set_start_time with `start_utc` (when given),
// then save_uncorrected write. With two threads or more the capture is
// decoded a megabyte at a time while the other threads format the records of
// the megabyte before, and the decoder's thread helps them once it is done;
// with one, or a log that listens (its lines then come in the order of the
// steps), the steps run one after the other. The capture's and the device
// file's failures come as replay_capture's, the output's as
// replay_output_failure; no output is made before a record is decoded.
replay_counts replay_to_file(const std::string& capture_path, const std::string& device_path,
                             const std::string& output_path, std::optional<double> start_utc,
                             std::size_t threads,
                             const std::function<std::unique_ptr<diagnostic_sink>()>& make_log = {});

// Feeds a capture file to the reader in blocks of 4096 bytes; the last block
// holds the rest and is fed even when empty. A file that cannot be opened
// feeds nothing. A damaged record is skipped and the replay goes on.
void feed_capture(parent_reader& reader, const std::string& capture_path);

// Moves the records a reader decoded, with the meter's own temperature and
// pressure of each, into the data set with the device file's layout; the
// data set corrects by nothing and has no clock time.
void take_decoded_records(IXO_Data& ds, parent_reader& reader, meter_model model);

// Gives the data set the wavelengths, header lines and channel layout of
// the device file in use, as a file written from these records needs.
void take_device_layout(IXO_Data& ds, const devfile& device);

} // namespace vantrel
