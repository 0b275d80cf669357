/*
 * Checks the file-output helpers on real files under the fixture's path(): a whole file replaces
 * its target only once completed, a device is written where it stands, and an append file refuses
 * to overwrite. Failures are compared by the message error_of returns, and results are read back
 * with read_text.
 */
#include "common/durable_file.hpp"
#include "common/error.hpp"
#include "common/file_output.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::read_text;
using testing::write_text;

class file_output_test : public testing::temp_dir_test {};

TEST_F(file_output_test, a_whole_file_takes_its_name_only_when_complete)
{
    write_text(path("out.dat"), "the earlier file\n");
    {
        file_output::whole_file file(path("out.dat"));
        file.stream() << "half of it";
        // While the write is still open, the target reads as the earlier content, so the new bytes
        // are not going into it directly.
        EXPECT_EQ(read_text(path("out.dat")), "the earlier file\n");
        // Abandoned (a failure on the way): the earlier file stays, no partial one is left.
    }
    EXPECT_EQ(read_text(path("out.dat")), "the earlier file\n");
    // No leftover out.dat.part may remain once the write is abandoned.
    EXPECT_FALSE(fs::exists(path("out.dat.part")));

    // write_file does the whole write in one call and must leave the same state as a completed
    // write: new content and no .part file.
    file_output::write_file(path("out.dat"), "the new file\n");
    EXPECT_EQ(read_text(path("out.dat")), "the new file\n");
    EXPECT_FALSE(fs::exists(path("out.dat.part")));

    // Through a link the file it names is replaced, and the link stays a link.
    fs::create_symlink(path("out.dat"), path("link.dat"));
    file_output::write_file(path("link.dat"), "through the link\n");
    EXPECT_TRUE(fs::is_symlink(path("link.dat")));
    EXPECT_EQ(read_text(path("out.dat")), "through the link\n");
}

TEST_F(file_output_test, a_device_is_written_in_place_and_a_full_one_reported)
{
    // Every write to /dev/full fails for lack of space; the assertion stops the test on a system
    // without it.
    ASSERT_TRUE(fs::exists("/dev/full"));
    // A device is not replaced: the write goes to /dev/full itself, its failure comes back as
    // exactly this message, and the checks below confirm it is still a character device with no
    // .part file beside it.
    EXPECT_EQ(error_of([] { file_output::write_file("/dev/full", std::string(100000, 'x')); }),
              "Unable to write to /dev/full.");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_FALSE(fs::exists("/dev/full.part"));
    EXPECT_NO_THROW(file_output::write_file("/dev/null", "nothing\n"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(file_output_test, an_append_file_never_overwrites_and_keeps_whole_appends)
{
    write_text(path("old.dat"), "an earlier recording\n");
    // create_new on an existing file must throw with "exists already" in its message and leave the
    // file as it was.
    EXPECT_NE(
        error_of([&] { append_file(path("old.dat"), append_file::mode::create_new); }).find("exists already"),
        std::string::npos);
    EXPECT_EQ(read_text(path("old.dat")), "an earlier recording\n");

    append_file file(path("new.dat"), append_file::mode::create_new);
    file.append("line 1\n");
    file.append("line 2\n");
    file.sync();
    EXPECT_EQ(file.size(), 14u);
    file.truncate(7);
    file.append("line 3\n");
    file.close();
    EXPECT_EQ(read_text(path("new.dat")), "line 1\nline 3\n");

    // Opening /dev/full in replace mode succeeds; the failure only shows when appending.
    append_file full("/dev/full", append_file::mode::replace);
    EXPECT_EQ(error_of([&] { full.append("more than fits"); }), "Unable to write to /dev/full.");
}

} // namespace
} // namespace vantrel
