#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <string_view>

namespace vantrel {

// Reads a byte stream line by line: a line ends at LF, CR LF or a lone CR,
// and may be of any length. A last line without a line end is a line like
// any other; `last_line_ended` tells them apart.
class line_reader {
public:
    // Reads at most `limit` bytes of the stream.
    explicit line_reader(std::istream& in, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

    // Hands out the next line without its line end; false at the end of the
    // stream. The view stays valid until the next call.
    bool next(std::string_view& line);

    // The next line, or an empty one at the end of the stream (as a C
    // library read of a header line would leave its buffer).
    std::string_view next_or_empty();

    bool at_end() const { return eof_ && begin_ == end_; }
    // Whether the line last handed out ended with a line end (false for a
    // last line cut short).
    bool last_line_ended() const { return last_ended_; }

private:
    bool fill();
    void take(std::size_t stop, std::size_t next_begin, bool ended, std::string_view& line);

    std::istream& in_;
    std::uint64_t left_;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool last_ended_ = true;
};

} // namespace vantrel
