#include "common/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {
constexpr std::size_t chunk_size = 1 << 18;
}

line_reader::line_reader(std::istream& in, std::uint64_t limit) : in_(in), left_(limit) {}

// Moves the unread tail to the front and appends one chunk from the stream.
bool line_reader::fill()
{
    if (eof_)
        return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() < end_ + chunk_size)
        buffer_.resize(end_ + chunk_size);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, left_));
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(wanted));
    const auto got = static_cast<std::size_t>(in_.gcount());
    end_ += got;
    left_ -= got;
    if (got < chunk_size || left_ == 0)
        eof_ = true;
    return got > 0;
}

void line_reader::take(std::size_t stop, std::size_t next_begin, bool ended, std::string_view& line)
{
    line = std::string_view(buffer_.data() + begin_, stop - begin_);
    begin_ = next_begin;
    last_ended_ = ended;
}

bool line_reader::next(std::string_view& line)
{
    std::size_t scanned = begin_;
    for (;;) {
        const char* const base = buffer_.data();
        const void* lf = std::memchr(base + scanned, '\n', end_ - scanned);
        const std::size_t lf_at =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : end_;
        // A CR before the LF ends the line too: CR LF, or a CR on its own.
        const void* cr = std::memchr(base + scanned, '\r', lf_at - scanned);
        if (cr != nullptr) {
            const auto cr_at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            if (cr_at + 1 < end_ || eof_) {
                const bool crlf = cr_at + 1 < end_ && base[cr_at + 1] == '\n';
                take(cr_at, cr_at + (crlf ? 2 : 1), true, line);
                return true;
            }
            // The CR is the last byte held: whether an LF follows is still to be read.
            scanned = cr_at;
        } else if (lf != nullptr) {
            take(lf_at, lf_at + 1, true, line);
            return true;
        } else {
            scanned = end_;
        }
        const std::size_t offset = scanned - begin_;
        if (!fill()) {
            if (begin_ == end_)
                return false;
            if (offset < end_ - begin_)
                continue; // a CR held back is now known to end the stream
            take(end_, end_, false, line);
            return true;
        }
        scanned = begin_ + offset;
    }
}

std::string_view line_reader::next_or_empty()
{
    std::string_view line;
    if (!next(line))
        return {};
    return line;
}

} // namespace vantrel
