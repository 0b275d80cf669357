#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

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

    // Hands out the next lines whole, line ends included: at least
    // `at_least` bytes while the stream lasts, and on to the end of a line;
    // false at the end of the stream. The view stays valid until the next
    // call; line_cursor reads the lines in it.
    bool next_lines(std::string_view& lines, std::size_t at_least);

    bool at_end() const { return eof_ && begin_ == end_; }
    // Whether the line last handed out ended with a line end (false for a
    // last line cut short).
    bool last_line_ended() const { return last_ended_; }

private:
    bool fill();
    std::size_t after_last_line_end(std::size_t from) const;
    void take(std::size_t stop, std::size_t next_begin, bool ended, std::string_view& line);

    std::istream& in_;
    std::uint64_t left_;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool last_ended_ = true;
};

// The lines of text held in memory, ended as line_reader ends them.
class line_cursor {
public:
    explicit line_cursor(std::string_view text) : rest_(text) {}

    // The next line without its line end; false when none is left.
    bool next(std::string_view& line);
    // Whether the line last handed out ended with a line end.
    bool last_line_ended() const { return last_ended_; }

private:
    std::string_view rest_;
    bool last_ended_ = true;
};

// Cuts `text` into at most `pieces` pieces of about equal size, each ending
// where a line ends (or where `text` does).
std::vector<std::string_view> split_at_line_ends(std::string_view text, std::size_t pieces);

} // namespace vantrel
