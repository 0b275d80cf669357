#pragma once

#include <ostream>
#include <string>

namespace vantrel {

// Text rows handed to a stream in blocks of about 64 KiB: a stream writes a
// long piece straight through, one system call per block instead of per row.
class row_buffer {
public:
    explicit row_buffer(std::ostream& out) : out_(out) {}
    row_buffer(const row_buffer&) = delete;
    row_buffer& operator=(const row_buffer&) = delete;

    // The text of the rows not yet handed over; a row is appended here.
    std::string& text() { return text_; }
    // Ends the row being appended.
    void end_row()
    {
        text_ += '\n';
        if (text_.size() >= block)
            flush();
    }
    // Hands everything over (the caller checks the stream).
    void flush()
    {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t block = std::size_t{1} << 16;
    std::ostream& out_;
    std::string text_;
};

} // namespace vantrel
