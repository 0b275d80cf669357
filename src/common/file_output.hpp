#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

// Files the program writes: a failure to create one and a failure to write
// one (a full disk, a file gone from under the program) are both reported,
// never passed over as if the data had been saved.
namespace vantrel::file_output {

// What the data file writers say when the file cannot be created.
inline constexpr std::string_view open_failed =
    "Unable to open file for saving.  Is this file opened in another program?";

// Creates (or empties) `path` for binary writing; fails with `open_message`.
std::ofstream open(const std::string& path, std::string_view open_message = open_failed);

// Raises "Unable to write to <path>.".
[[noreturn]] void write_failed(const std::string& path);

// Fails with "Unable to write to <path>." once a write to `out` has failed.
void check_written(const std::ostream& out, const std::string& path);

// Flushes and closes `out`, checking after each: a full disk often shows
// only when the last buffered bytes go out.
void finish(std::ofstream& out, const std::string& path);

// A file written whole. Its bytes go to "<path>.part" beside it, which
// takes the target's name only once everything is written and on the disk:
// a failure, a crash or a full disk leaves the earlier file (or none) and
// never a partial one.
class whole_file {
public:
    // Opens the temporary for `stream()`; with `open_stream` false the caller
    // writes `temporary()` itself (a library that takes a path).
    explicit whole_file(const std::string& path, std::string_view open_message = open_failed,
                        bool open_stream = true);
    // A temporary not committed is removed.
    ~whole_file();
    whole_file(const whole_file&) = delete;
    whole_file& operator=(const whole_file&) = delete;

    std::ofstream& stream() { return out_; }
    const std::string& temporary() const { return temp_; }
    // Checks, syncs and renames the temporary into place; fails with
    // "Unable to write to <path>." (the target as it was).
    void commit();

private:
    std::string path_;   // as the user named it, for messages
    std::string target_; // the file the temporary replaces
    std::string temp_;
    std::ofstream out_;
    bool committed_ = false;
    bool in_place_ = false; // not a regular file: written directly
};

// A whole file in one go, through a whole_file.
void write_file(const std::string& path, std::string_view content,
                std::string_view open_message = open_failed);

} // namespace vantrel::file_output
