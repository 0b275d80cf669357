#pragma once

#include "common/durable_file.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The raw capture of an acquisition: every byte received, in order, appended
// as it arrives and synced to the disk once a second, so that a crash or a
// power cut costs at most the last second of it. The raw bytes are what lets
// a cruise be converted again with a corrected device file.
class raw_capture {
public:
    // Opens the capture; fails with the file's message.
    void open(const std::string& path, append_file::mode how);
    bool is_open() const { return file_.is_open(); }
    const std::string& path() const { return file_.path(); }

    // Appends the bytes of `received` not written yet (all bytes since the
    // acquisition started); fails with "Unable to write to <path>.".
    void append_new(const std::vector<std::uint8_t>& received);
    // Syncs and closes; fails like append_new.
    void close();
    // Closes after a failure that was told, saying nothing more.
    void abandon() noexcept;

private:
    append_file file_;
    sync_pacer sync_;
    std::size_t written_ = 0;
};

// `path` when no file has that name, else the first of "<stem>_2<ext>",
// "<stem>_3<ext>", ... that is free: a new file beside an old one, never over it.
std::string fresh_name(const std::string& path);

} // namespace vantrel
