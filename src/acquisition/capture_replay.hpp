#pragma once

#include "common/error.hpp"
#include "dataset/ixo_data.hpp"
#include "instrument/parent_reader.hpp"

#include <memory>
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

// Feeds a capture file to the reader in blocks of 4096 bytes; the last block
// holds the rest and is fed even when empty. A file that cannot be opened
// feeds nothing. A damaged record is skipped and the replay goes on.
void feed_capture(parent_reader& reader, const std::string& capture_path);

// Takes the records a reader decoded, with the meter's own temperature and
// pressure of each, into the data set with the device file's layout; the
// data set corrects by nothing and has no clock time.
void take_decoded_records(IXO_Data& ds, const parent_reader& reader, meter_model model);

// Gives the data set the wavelengths, header lines and channel layout of
// the device file in use, as a file written from these records needs.
void take_device_layout(IXO_Data& ds, const devfile& device);

} // namespace vantrel
