#pragma once

#include "instrument/parent_reader.hpp"

namespace vantrel {

// The reader of the hyperspectral Ixo meter: records framed by FF 00 FF 00,
// each decoded as soon as all the bytes its header announces are in.
class ixo_reader : public parent_reader {
public:
    ixo_reader();

    void feed(const std::uint8_t* bytes, std::size_t count) override;

    std::size_t record_start = 0;
    std::size_t record_end = 0;

private:
    void reset_decoder() override;
    std::size_t needed_from() const override;
    void shift_indices(std::size_t count) override;
    // Decoder internals (ixo_reader.cpp).
    // Decodes the record from record_start to `end`; false when it is lost.
    bool close_record(std::size_t end);
    void decode_record(std::size_t start, std::size_t end);
    void convert(packet& p, std::size_t start);
    void show_status(const packet& p, double internal_temp);
    void advance_sync(std::uint8_t byte);
    // Index just past the layout of the record at `start`, from its wavelength
    // count; 0 when fewer than a header's bytes lie between `start` and `limit`.
    std::size_t layout_end(std::size_t start, std::size_t limit) const;
    // Where the record at record_start ends by its header, while it waits
    // to be decoded; 0 when none waits or its header is not in yet.
    std::size_t pending_end() const;
    int sync_state_ = 0; // kept across feed calls, so a pattern split between reads is found
    // The record at record_start is decoded; the bytes up to the next pattern are not a record.
    bool decoded_ = false;
    std::string status_text_; // reused for every status text shown
    // The record being decoded. Its count lists are the ones the packet before
    // the newest gave up, so decoding a record allocates none for them.
    packet scratch_;
};

} // namespace vantrel
