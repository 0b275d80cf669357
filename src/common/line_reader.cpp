#include "common/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {
constexpr std::size_t chunk_size = 1 << 18;

// Where the first line of text held whole in memory ends: `stop` at its line
// end, `next` past it. False when the text holds no line end.
bool find_line_end(std::string_view text, std::size_t& stop, std::size_t& next)
{
    const char* const base = text.data();
    const void* lf = std::memchr(base, '\n', text.size());
    const std::size_t lf_at =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : text.size();
    if (const void* cr = std::memchr(base, '\r', lf_at); cr != nullptr) {
        stop = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        next = stop + (stop + 1 < text.size() && base[stop + 1] == '\n' ? 2 : 1);
        return true;
    }
    stop = lf_at;
    next = lf_at + 1;
    return lf != nullptr;
}
} // namespace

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

// Just past the last line end held after `from` whose end is certain: a CR
// as the last byte held may yet be followed by the LF of a CR LF. The
// beginning when there is none.
std::size_t line_reader::after_last_line_end(std::size_t from) const
{
    for (std::size_t i = end_; i > from; --i) {
        const char ch = buffer_[i - 1];
        if (ch == '\n' || (ch == '\r' && i < end_))
            return i;
    }
    return begin_;
}

bool line_reader::next_lines(std::string_view& lines, std::size_t at_least)
{
    while (!eof_ && end_ - begin_ < at_least)
        fill();
    // Bytes after begin_ already searched in vain: a line longer than what is
    // held is searched once, not again at every fill.
    std::size_t searched = 0;
    for (;;) {
        const std::size_t cut = eof_ ? end_ : after_last_line_end(begin_ + searched);
        if (cut > begin_) {
            lines = std::string_view(buffer_.data() + begin_, cut - begin_);
            begin_ = cut;
            return true;
        }
        if (eof_)
            return false;
        // The last byte held is searched again: a CR there ends a line once its next byte is known.
        searched = std::max<std::size_t>(end_ - begin_, 1) - 1;
        fill();
    }
}

std::string_view line_reader::next_or_empty()
{
    std::string_view line;
    if (!next(line))
        return {};
    return line;
}

bool line_cursor::next(std::string_view& line)
{
    if (rest_.empty())
        return false;
    std::size_t stop = 0;
    std::size_t next = 0;
    last_ended_ = find_line_end(rest_, stop, next);
    line = rest_.substr(0, stop);
    rest_.remove_prefix(std::min(next, rest_.size()));
    return true;
}

std::vector<std::string_view> split_at_line_ends(std::string_view text, std::size_t pieces)
{
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (std::size_t k = 1; k <= pieces && from < text.size(); ++k) {
        std::size_t to = text.size();
        if (k < pieces) {
            // On to the end of the line that holds the last byte of an even share.
            const std::size_t share = text.size() / pieces * k;
            const std::size_t last = share > from ? share - 1 : from;
            std::size_t stop = 0;
            std::size_t next = 0;
            if (last < text.size() && find_line_end(text.substr(last), stop, next))
                to = std::min(last + next, text.size());
        }
        out.push_back(text.substr(from, to - from));
        from = to;
    }
    return out;
}

} // namespace vantrel
