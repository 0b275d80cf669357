/*
 * Checks that a captured meter byte stream replays into an IXO_Data set laid out like its device
 * file, and that replay_to_file gives the same bytes and counts on one thread or two. The
 * replay_test fixture makes each capture: it loads a devfile, pulls records from meter_simulator,
 * joins their bytes and the simulator's closing bytes into a file, and returns the spectra those
 * records should decode to. The tests compare decoded records with those spectra within set
 * tolerances. They also check the messages given for bad device files, empty or missing captures
 * and unwritable outputs, and how feed_capture splits a file into blocks.
 */
#include "acquisition/capture_replay.hpp"
#include "common/error.hpp"
#include "instrument/meter_simulator.hpp"
#include "test_support.hpp"

#include <cmath>
#include <filesystem>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Adds capture building to the temporary-directory fixture; every file it writes is named through
// path().
class replay_test : public temp_dir_test {
protected:
    // A capture of `records` meter records of the example device file, and
    // the spectra they were meant to give.
    std::vector<simulated_spectrum> make_capture(const std::string& device_file, std::size_t records,
                                                 const std::string& capture,
                                                 const simulator_settings& settings = {})
    {
        devfile device;
        device.load(example(device_file));
        // The settings pass straight through, so the threading test can ask for damaged records
        // with corrupt_fraction.
        meter_simulator sim(device, settings);
        std::vector<std::uint8_t> bytes;
        std::vector<simulated_spectrum> meant;
        for (std::size_t i = 0; i < records; ++i) {
            // One record may carry several spectra, so the returned vector is indexed by spectrum,
            // not by record.
            const simulated_record r = sim.next_record();
            bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
            meant.insert(meant.end(), r.spectra.begin(), r.spectra.end());
        }
        // The closing bytes go after the last record, so the capture ends the way a live simulator
        // stream ends.
        const auto tail = sim.closing_bytes();
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        // Building the string from the byte range keeps embedded NUL bytes, which the records may
        // contain.
        write_text(capture, std::string(bytes.begin(), bytes.end()));
        return meant;
    }
};

} // namespace

TEST_F(replay_test, a_capture_replays_into_the_data_set_with_the_device_layout)
{
    // Both device files are run, so the Ixo and the Eqa layouts are each checked by the same
    // assertions.
    for (const std::string& dev : {std::string("ixo_86.dev"), std::string("eqa_9.dev")}) {
        const auto meant = make_capture(dev, 30, path("capture.bin"));
        IXO_Data ds;
        ds.data_file = "kept.dat";
        // The flags are set to true and data_file is given a name first, so the test can see that
        // the replay clears the flags but leaves the file name as it was.
        ds.apply_temp = ds.apply_scat = ds.ctd_merged = true;
        ds.temp_source = temperature_source::ctd;
        // The reader starts empty; replay_capture creates it from the device file and passes it
        // back here.
        std::unique_ptr<parent_reader> reader;
        replay_capture(ds, reader, path("capture.bin"), example(dev));

        ASSERT_TRUE(reader);
        // Every byte was read, and let go once decoded; the records moved into
        // the data set and only the newest packet stayed: nothing is held twice.
        EXPECT_EQ(reader->received(), read_text(path("capture.bin")).size());
        // The buffer stays below one 4096-byte block, so decoded bytes are dropped and not kept
        // for the whole capture.
        EXPECT_LT(reader->buffer.size(), 4096U);
        EXPECT_TRUE(reader->records.empty());
        EXPECT_LE(reader->packets.size(), 1U);
        ASSERT_EQ(ds.records.size(), meant.size()) << dev;
        for (std::size_t r = 0; r < meant.size(); ++r) {
            // Times must agree almost exactly, while absorption values get a 2e-3 allowance.
            EXPECT_NEAR(ds.records[r].time, meant[r].values.time, 1e-9) << dev << " " << r;
            for (std::size_t i = 0; i < meant[r].values.a.size(); ++i)
                EXPECT_NEAR(ds.records[r].a[i], meant[r].values.a[i], 2e-3) << dev << " " << r << " " << i;
        }
        // The model follows the device file, not anything set on the data set beforehand.
        EXPECT_EQ(ds.model, dev == "eqa_9.dev" ? meter_model::eqa : meter_model::ixo);
        EXPECT_EQ(ds.a_wavelengths.size(), reader->device->a_wavelengths.size());
        EXPECT_EQ(ds.a_coefs.size(), ds.a_wavelengths.size());
        // A replay must pick a scattering reference wavelength; no_scat_ref would mean none was
        // found.
        EXPECT_NE(ds.scat_ref_a_index, no_scat_ref);
        // Each decoded record gets exactly one row of onboard auxiliary data.
        EXPECT_EQ(ds.aux_onboard.rows.size(), ds.records.size());
        EXPECT_FALSE(ds.apply_temp || ds.apply_scat || ds.ctd_merged);
        EXPECT_EQ(ds.temp_source, temperature_source::constant);
        EXPECT_EQ(ds.data_file, "kept.dat");

        // The records written out load back, as an acquisition's file does.
        ds.save_uncorrected(path("replayed.dat"));
        IXO_Data back;
        back.load_file(path("replayed.dat"), false);
        ASSERT_EQ(back.records.size(), ds.records.size()) << dev;
        EXPECT_EQ(back.serial_number, reader->device->serial_number);
        // The tolerance is relative: for a last c[3] of 0.5 it is 5e-10.
        EXPECT_NEAR(back.records.back().c[3], ds.records.back().c[3],
                    1e-9 * std::fabs(ds.records.back().c[3]));
    }
}

TEST_F(replay_test, failures_name_the_problem)
{
    make_capture("ixo_86.dev", 5, path("ixo.bin"));
    // A one-line file that the loader must reject as a device file.
    write_text(path("odd.dev"), "XYZ meter\n");
    write_text(path("empty.bin"), "");

    IXO_Data ds;
    std::unique_ptr<parent_reader> reader;
    EXPECT_EQ(error_of([&] { replay_capture(ds, reader, path("ixo.bin"), path("odd.dev")); }),
              "Invalid device file");
    // The reader is still null and the model is still unknown, so the device file is checked
    // before any reader is made or any data set field is set.
    EXPECT_FALSE(reader);
    EXPECT_EQ(ds.model, meter_model::unknown);

    // An empty capture, a missing capture and a capture of the wrong meter all give this one
    // message.
    const std::string none = "Unable to read binary file.  Do you have the right devfile specified?";
    EXPECT_EQ(error_of([&] { replay_capture(ds, reader, path("empty.bin"), example("ixo_86.dev")); }), none);
    EXPECT_EQ(error_of([&] { replay_capture(ds, reader, path("missing.bin"), example("ixo_86.dev")); }),
              none);
    // An Ixo capture read with the Eqa device file holds no record for it.
    EXPECT_EQ(error_of([&] { replay_capture(ds, reader, path("ixo.bin"), example("eqa_9.dev")); }), none);
    // This time the device file was valid, so a reader exists even though it decoded nothing.
    ASSERT_TRUE(reader);
    EXPECT_TRUE(ds.records.empty());
}

TEST_F(replay_test, blocks_of_4096_bytes_end_with_a_shorter_or_empty_block)
{
    // A reader that only notes the sizes it is fed.
    struct recording_reader : parent_reader {
        std::vector<std::size_t> blocks;
        void feed(const std::uint8_t* /*bytes*/, std::size_t count) override { blocks.push_back(count); }
    };
    // 8192 bytes fill exactly two blocks, so the read after them returns 0 and an empty block is
    // still fed. With 8193 bytes the third block holds the one extra byte. Either way, the last
    // block fed is shorter than 4096.
    for (const std::size_t size : {std::size_t(8192), std::size_t(8193)}) {
        write_text(path("c.bin"), std::string(size, '\0'));
        recording_reader r;
        feed_capture(r, path("c.bin"));
        const std::vector<std::size_t> want =
            size == 8192 ? std::vector<std::size_t>{4096, 4096, 0} : std::vector<std::size_t>{4096, 4096, 1};
        EXPECT_EQ(r.blocks, want);
    }
}

TEST_F(replay_test, a_damaged_eqa_header_costs_only_its_record)
{
    devfile device;
    device.load(example("eqa_9.dev"));
    meter_simulator sim(device);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 5; ++i) {
        simulated_record r = sim.next_record();
        if (i == 2)
            r.bytes[4] ^= 0x01; // the record length no longer reads 634
        bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    }
    write_text(path("damaged.bin"), std::string(bytes.begin(), bytes.end()));

    IXO_Data ds;
    std::unique_ptr<parent_reader> reader;
    replay_capture(ds, reader, path("damaged.bin"), example("eqa_9.dev"));
    // 40 is the spectra of the four intact records: reading resumes at the next header, and the
    // damage does not spread into the records around it.
    EXPECT_EQ(ds.records.size(), 40u);
}

TEST_F(replay_test, a_replay_into_a_file_writes_the_same_bytes_on_two_threads)
{
    make_capture("ixo_86.dev", 300, path("ixo.bin"));
    make_capture("eqa_9.dev", 40, path("eqa.bin"));
    simulator_settings damaged;
    // About a fifth of the records are damaged, so the lost count is tested as well as the
    // records.
    damaged.corrupt_fraction = 0.2;
    make_capture("ixo_86.dev", 200, path("damaged.bin"), damaged);
    // A capture that stops inside a record.
    const std::string whole = read_text(path("ixo.bin"));
    // Half the file plus 100 bytes, so the capture ends partway through a record.
    write_text(path("cut.bin"), whole.substr(0, whole.size() / 2 + 100));

    struct replay {
        const char* capture;
        const char* device;
    };
    for (const replay r : {replay{"ixo.bin", "ixo_86.dev"}, replay{"eqa.bin", "eqa_9.dev"},
                           replay{"damaged.bin", "ixo_86.dev"}, replay{"cut.bin", "ixo_86.dev"}}) {
        // Each capture is replayed both without a start time and with one.
        for (const std::optional<double> start : {std::optional<double>{}, std::optional<double>{1.75e9}}) {
            // The same replay on one thread and on two must give byte-identical files and the same
            // counts.
            const replay_counts one =
                replay_to_file(path(r.capture), example(r.device), path("one.dat"), start, 1);
            const replay_counts two =
                replay_to_file(path(r.capture), example(r.device), path("two.dat"), start, 2);
            EXPECT_EQ(read_text(path("two.dat")), read_text(path("one.dat"))) << r.capture;
            EXPECT_EQ(two.records, one.records) << r.capture;
            EXPECT_EQ(two.lost, one.lost) << r.capture;
            // Even the damaged and cut captures must give some records.
            EXPECT_GT(one.records, 0u) << r.capture;
        }
    }

    // Failures say the same and leave no file: the capture's, the device file's and the output's.
    write_text(path("empty.bin"), "");
    write_text(path("odd.dev"), "XYZ meter\n");
    struct failing {
        std::string capture;
        std::string device;
        std::string output;
        std::string message;
    };
    const std::string none = "Unable to read binary file.  Do you have the right devfile specified?";
    // One case for each source of failure: an empty capture, a capture of the wrong meter, a bad
    // device file, and an output inside a directory that does not exist.
    for (const failing& f :
         {failing{path("empty.bin"), example("ixo_86.dev"), path("out.dat"), none},
          failing{path("ixo.bin"), example("eqa_9.dev"), path("out.dat"), none},
          failing{path("ixo.bin"), path("odd.dev"), path("out.dat"), "Invalid device file"},
          failing{path("ixo.bin"), example("ixo_86.dev"), path("missing/out.dat"),
                  "Unable to open file for saving.  Is this file opened in another program?"}}) {
        for (const std::size_t threads : {1, 2}) {
            // Records whether the failure came as replay_output_failure. The rethrow lets error_of
            // still read its message.
            bool output_failed = false;
            const std::string message = error_of([&] {
                try {
                    replay_to_file(f.capture, f.device, f.output, std::nullopt, threads);
                } catch (const replay_output_failure&) {
                    output_failed = true;
                    throw;
                }
            });
            EXPECT_EQ(message, f.message) << threads << " threads";
            // Only the output in a missing directory counts as an output failure.
            EXPECT_EQ(output_failed, f.output != path("out.dat")) << f.message;
            EXPECT_FALSE(std::filesystem::exists(f.output)) << f.message;
            // After a failure neither the output nor a ".part" file beside it may remain.
            EXPECT_FALSE(std::filesystem::exists(f.output + ".part")) << f.message;
        }
    }
}
