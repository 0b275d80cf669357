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
    // Opens a capture whose first byte is byte `from` of the stream; fails
    // with the file's message.
    void open(const std::string& path, append_file::mode how, std::uint64_t from = 0);
    bool is_open() const { return file_.is_open(); }
    const std::string& path() const { return file_.path(); }
    // The stream bytes the file holds: [first(), written()).
    std::uint64_t first() const { return first_; }
    std::uint64_t written() const { return written_; }

    // Appends the stream's bytes not written yet; `held` holds the stream
    // from byte `held_from` on. Fails with "Unable to write to <path>.".
    void append_new(const std::vector<std::uint8_t>& held, std::uint64_t held_from);
    // Ends this file at stream byte `at` (a record's first byte) and goes on
    // in a new one from there, so that each file holds whole records.
    void continue_in(const std::string& path, std::uint64_t at, const std::vector<std::uint8_t>& held,
                     std::uint64_t held_from);
    // Syncs and closes; fails like append_new.
    void close();
    // Closes after a failure that was told, saying nothing more.
    void abandon() noexcept;

private:
    append_file file_;
    sync_pacer sync_;
    std::uint64_t first_ = 0;
    std::uint64_t written_ = 0;
};

// `path` when no file has that name, else the first of "<stem>_2<ext>",
// "<stem>_3<ext>", ... that is free: a new file beside an old one, never over it.
std::string fresh_name(const std::string& path);

} // namespace vantrel
