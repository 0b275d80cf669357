#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The meters' records byte by byte: the byte order of their fields and where
// each field lies. The readers decode by it and the simulator writes by it, so
// the two cannot drift apart.
namespace vantrel {

// Fields as the Ixo meter sends them, most significant byte first.
constexpr std::uint32_t be16(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

constexpr std::uint32_t be24(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

constexpr std::uint32_t be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Fields as the Eqa meter sends them, least significant byte first.
constexpr std::uint32_t le16(const std::uint8_t* p)
{
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
}

// The writers keep the low bits of `v` that fit the field.
constexpr void put_be16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

constexpr void put_be24(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 16);
    put_be16(p + 1, v);
}

constexpr void put_be32(std::uint8_t* p, std::uint32_t v)
{
    put_be16(p, v >> 16);
    put_be16(p + 2, v);
}

constexpr void put_le16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The Ixo record: a header that ends with the wavelength count, four counts
// for each wavelength, and a trailer. Offsets count from the first sync byte.
namespace ixo_layout {

inline constexpr std::array<std::uint8_t, 4> sync = {0xFF, 0x00, 0xFF, 0x00};

inline constexpr std::size_t record_length = 4; // be16: the record up to its trailer
inline constexpr std::size_t packet_type = 6;
inline constexpr std::size_t reserved = 7;
inline constexpr std::size_t aux_byte_8 = 8;
inline constexpr std::size_t serial_number = 9; // be24
inline constexpr std::size_t aux_word_12 = 12;
inline constexpr std::size_t pressure_counts = 14;
inline constexpr std::size_t aux_word_16 = 16;
inline constexpr std::size_t ext_temp_counts = 18;
inline constexpr std::size_t int_temp_counts = 20;
inline constexpr std::size_t aux_word_22 = 22;
inline constexpr std::size_t aux_word_24 = 24;
inline constexpr std::size_t time_stamp = 26; // be32, in ms
inline constexpr std::size_t aux_byte_30 = 30;
inline constexpr std::size_t wavelength_count = 31;
inline constexpr std::size_t header_size = 32;

// The be16 counts of one wavelength, from the start of its eight bytes.
inline constexpr std::size_t bytes_per_wavelength = 8;
inline constexpr std::size_t c_reference = 0;
inline constexpr std::size_t a_reference = 2;
inline constexpr std::size_t c_signal = 4;
inline constexpr std::size_t a_signal = 6;

// The trailer: the be16 sum of every byte before it, then a zero pad byte.
inline constexpr std::size_t trailer_size = 3;
inline constexpr std::size_t pad_byte = 2; // from the start of the trailer

constexpr std::size_t wavelength_at(std::size_t j)
{
    return header_size + bytes_per_wavelength * j;
}

// Also where the trailer starts, and the record length the header states.
constexpr std::size_t checksum_at(std::size_t wavelengths)
{
    return wavelength_at(wavelengths);
}

constexpr std::size_t record_size(std::size_t wavelengths)
{
    return checksum_at(wavelengths) + trailer_size;
}

} // namespace ixo_layout

// The Eqa record, of fixed length: a header, ten groups of one spectrum's
// counts, the references they share, the housing temperature and a trailer.
// Offsets count from the first sync byte; every field is little-endian.
namespace eqa_layout {

inline constexpr std::array<std::uint8_t, 4> sync = {0x00, 0xFF, 0x00, 0xFF};

inline constexpr std::size_t channels = 18; // nine a and nine c, in device-file line order
inline constexpr std::size_t wavelengths = 9;
inline constexpr std::size_t groups = 10;

inline constexpr std::size_t record_length = 4; // must state where the checksum lies
inline constexpr std::size_t serial_number = 6; // six packed-decimal digits, the units first
inline constexpr std::size_t serial_bytes = 3;
inline constexpr std::size_t meter_type = 9;
inline constexpr std::size_t status = 10;
inline constexpr std::size_t filter_wheel = 12;
inline constexpr std::size_t pressure_counts = 14;
inline constexpr std::size_t reserved = 16;
inline constexpr std::size_t first_group = 18;

// A count: whole counts in two bytes, then a byte of 1/256 counts.
inline constexpr std::size_t count_bytes = 3;
// A group: its time in 10 ms steps, then a count for each channel.
inline constexpr std::size_t group_counts = 2; // from the start of the group
inline constexpr std::size_t group_bytes = group_counts + count_bytes * channels;

inline constexpr std::size_t references = first_group + groups * group_bytes; // a count for each channel
inline constexpr std::size_t int_temp_counts = references + count_bytes * channels;
inline constexpr std::size_t checksum = int_temp_counts + 2; // the sum of every byte before it
inline constexpr std::size_t pad_byte = checksum + 2;
inline constexpr std::size_t record_size = pad_byte + 1;
static_assert(record_size == 637);

// The meter type byte of an Ixo meter, which an Eqa reader refuses.
inline constexpr std::uint8_t ixo_meter_type = 0x35;

constexpr std::size_t group_at(std::size_t g)
{
    return first_group + group_bytes * g;
}

} // namespace eqa_layout

} // namespace vantrel
