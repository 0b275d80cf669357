// What parent_reader does for both meters' readers, and for a plain reader
// of no meter: the port, the device file and the start of a stream.
#include "instrument/parent_reader.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

using bytes = std::vector<std::uint8_t>;

// A port with nothing to give, counting what is asked of it.
struct port_calls {
    int made = 0;
    int opens = 0;
    int reads = 0;
    int closes = 0;
};

class quiet_port : public Serial {
public:
    explicit quiet_port(port_calls& calls) : calls_(calls) {}
    void open(std::int32_t /*port_number*/) override { ++calls_.opens; }
    void open_named(const std::string& /*name*/) override { ++calls_.opens; }
    void close() override { ++calls_.closes; }
    std::size_t read(std::uint8_t* /*buffer*/, std::size_t /*count*/) override
    {
        ++calls_.reads;
        return 0;
    }

private:
    port_calls& calls_;
};

serial_factory quiet_ports(port_calls& calls)
{
    return [&calls] {
        ++calls.made;
        return std::make_unique<quiet_port>(calls);
    };
}

bytes read_bytes(const std::string& path)
{
    const std::string text = read_text(path);
    return bytes(text.begin(), text.end());
}

// A reader of the example device file's model, with that file loaded.
std::unique_ptr<parent_reader> loaded_reader(const std::string& device_file)
{
    auto reader = reader_for_device_file(example(device_file));
    reader->open_device_file(example(device_file));
    return reader;
}

struct example_meter {
    const char* device_file;
    const char* capture;
    // What a device file that is not there, and one that names no meter, report.
    const char* missing_file;
    const char* not_a_device_file;
};

// The Ixo reader passes the loader's own words on; the Eqa reader has one message.
const example_meter meters[] = {
    {"ixo_86.dev", "ixo_86_capture.bin", "Unable to open devfile.",
     "This file does not seem to be an EQA or IXO devfile."},
    {"eqa_9.dev", "eqa_9_capture.bin", "Unable to open Device File.", "Unable to open Device File."},
};

class parent_reader_test : public temp_dir_test {};

} // namespace

TEST_F(parent_reader_test, plain_reader_opens_reads_and_writes_nothing)
{
    parent_reader plain;
    port_calls calls;
    plain.make_port = quiet_ports(calls);
    plain.port = std::make_unique<quiet_port>(calls); // a port someone else left in place
    const bytes capture = read_bytes(example("ixo_86_capture.bin"));

    plain.open_device_file(example("ixo_86.dev"));
    plain.set_port(3);
    plain.start();
    plain.feed(capture.data(), capture.size());
    plain.poll();
    plain.stop();
    plain.save_raw(path("raw.bin"));

    EXPECT_EQ(calls.made, 0);
    EXPECT_EQ(calls.opens + calls.reads + calls.closes, 0);
    EXPECT_TRUE(plain.device->a_wavelengths.empty());
    EXPECT_TRUE(plain.records.empty());
    EXPECT_FALSE(std::filesystem::exists(path("raw.bin")));
}

// However far an earlier stream got, into a record or a sync pattern, a start
// leaves the reader decoding as a new one would.
TEST_F(parent_reader_test, start_forgets_where_the_earlier_stream_stopped)
{
    for (const example_meter& m : meters) {
        const bytes capture = read_bytes(example(m.capture));
        const auto fresh = loaded_reader(m.device_file);
        fresh->feed(capture.data(), capture.size());
        ASSERT_GE(fresh->records.size(), 2u) << m.capture;

        const auto reader = loaded_reader(m.device_file);
        port_calls calls;
        reader->make_port = quiet_ports(calls);
        // Every cut through the first two records of the capture.
        for (std::size_t cut = 1; cut < std::min<std::size_t>(capture.size(), 1500); ++cut) {
            SCOPED_TRACE(std::string(m.capture) + " cut at " + std::to_string(cut));
            reader->start();
            reader->feed(capture.data(), cut);
            reader->start();
            reader->feed(capture.data(), capture.size());
            ASSERT_EQ(reader->records.size(), fresh->records.size());
            for (std::size_t i = 0; i < fresh->records.size(); ++i) {
                ASSERT_EQ(reader->records[i].time, fresh->records[i].time);
                ASSERT_EQ(reader->records[i].a, fresh->records[i].a);
                ASSERT_EQ(reader->records[i].c, fresh->records[i].c);
            }
            ASSERT_EQ(reader->lost_records, fresh->lost_records);
        }
    }
}

TEST_F(parent_reader_test, device_file_that_fails_to_load_leaves_the_calibration_in_place)
{
    write_text(path("other.dev"), "ABC meter\n");
    for (const example_meter& m : meters) {
        SCOPED_TRACE(m.device_file);
        const auto reader = loaded_reader(m.device_file);
        const devfile before = *reader->device;
        EXPECT_EQ(error_of([&] { reader->open_device_file(path("absent.dev")); }), m.missing_file);
        EXPECT_EQ(error_of([&] { reader->open_device_file(path("other.dev")); }), m.not_a_device_file);
        EXPECT_EQ(reader->device->serial_number, before.serial_number);
        EXPECT_EQ(reader->device->a_wavelengths, before.a_wavelengths);
        EXPECT_EQ(reader->device->c_offsets, before.c_offsets);
    }
}

namespace {

// What a long acquisition does each tick: take the records away and let go
// of the bytes decoded, keeping only the newest packet.
TEST(parent_reader, records_taken_and_bytes_released_as_they_go_decode_the_same)
{
    for (const auto& [device, capture] :
         {std::pair{"ixo_86.dev", "ixo_86_capture.bin"}, std::pair{"eqa_9.dev", "eqa_9_capture.bin"}}) {
        SCOPED_TRACE(device);
        const bytes stream = read_bytes(example(capture));
        const auto whole = loaded_reader(device);
        whole->feed(stream.data(), stream.size());

        const auto lean = loaded_reader(device);
        lean->keep_all_packets = false;
        std::deque<ixo_data> taken;
        std::deque<ctd_struct> onboard;
        std::deque<std::uint64_t> offsets;
        std::size_t most_held = 0;
        for (std::size_t at = 0; at < stream.size(); at += 333) {
            lean->feed(stream.data() + at, std::min<std::size_t>(333, stream.size() - at));
            lean->take_records(taken, onboard, offsets);
            lean->release_decoded(lean->received());
            most_held = std::max(most_held, lean->buffer.size());
            EXPECT_LE(lean->packets.size(), 1u);
        }
        EXPECT_TRUE(lean->records.empty());
        EXPECT_EQ(lean->received(), stream.size());
        EXPECT_EQ(lean->decoded_count, whole->records.size());
        // Never more than a record and a read held.
        EXPECT_LT(most_held, 2 * 723u + 333u);
        ASSERT_EQ(taken.size(), whole->records.size());
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].time, whole->records[i].time) << i;
            EXPECT_EQ(taken[i].a, whole->records[i].a) << i;
            EXPECT_EQ(std::isnan(onboard[i].temp), std::isnan(whole->onboard[i].temp)) << i;
            if (!std::isnan(onboard[i].temp)) {
                EXPECT_EQ(onboard[i].temp, whole->onboard[i].temp) << i;
            }
            EXPECT_EQ(offsets[i], whole->offsets[i]) << i;
        }
        // Offsets are where the records' sync patterns begin in the stream.
        for (const std::uint64_t at : offsets)
            EXPECT_TRUE(stream[at] == 0xFF || stream[at] == 0x00) << at;
    }
}

} // namespace
