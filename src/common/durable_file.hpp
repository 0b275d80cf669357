#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Files whose bytes must survive a crash or a power cut: written through the
// operating system's own calls, so that they can be synced to the disk and
// cut back to a known length. (The standard library's streams can do
// neither.) POSIX and Windows each have their few lines below.
namespace vantrel {

// Pushes a file's written bytes to the disk; false when that fails.
bool sync_to_disk(const std::string& path);

// Says when a growing file is due to be synced again: once a second at
// most, so a power cut costs at most the last second, and the disk is not
// asked to write through at every record.
class sync_pacer {
public:
    // True on the first call and then once a second has passed since the
    // last true; the next second counts from now.
    bool due();

private:
    std::int64_t last_ms_ = -1;
};

// A file that grows by appends: a recording's data file or raw capture.
class append_file {
public:
    enum class mode {
        create_new, // fails when the file exists: a recording is never overwritten
        replace,    // creates the file, or empties one that exists
    };
    append_file() = default;
    // Fails with "Unable to open file for saving.  Is this file opened in
    // another program?" (or, with create_new, "<path> exists already ...").
    append_file(const std::string& path, mode how);
    ~append_file();
    append_file(append_file&& other) noexcept;
    append_file& operator=(append_file&& other) noexcept;
    append_file(const append_file&) = delete;
    append_file& operator=(const append_file&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Bytes in the file so far.
    std::uint64_t size() const { return size_; }

    // Appends every byte or fails with "Unable to write to <path>."; the
    // bytes of a failed append are cut off again, so the file ends where the
    // last whole append ended.
    void append(std::string_view bytes);
    // Cuts the file back to `length` bytes.
    void truncate(std::uint64_t length);
    // Pushes what was appended to the disk; fails like append.
    void sync();
    // Closes; fails like append when the last bytes do not reach the file.
    void close();
    // Syncs and closes; a failure of either closes the file all the same and passes on.
    void finish();
    // Closes, saying nothing of a failure (one already told).
    void close_quietly() noexcept;

private:
    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
};

} // namespace vantrel
