/*
 * Thin per-platform wrappers over the operating system's open, write, sync, truncate and close
 * calls, on which sync_to_disk, sync_pacer and append_file are built. append_file owns one
 * descriptor, with -1 meaning closed. Its size_ counts only the bytes of completed appends, so a
 * failed write is cut back to that length before the error is raised. Moving an append_file hands
 * over the descriptor and leaves -1 behind, so only one object ever closes it.
 */
#include "common/durable_file.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"

#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

#ifdef _WIN32
int open_file(const std::string& path, int flags)
{
    // _O_BINARY stops newline translation, so bytes reach the file exactly as given.
    return ::_open(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}
constexpr int write_flags = _O_WRONLY | _O_CREAT;
constexpr int exclusive_flag = _O_EXCL;
constexpr int truncate_flag = _O_TRUNC;
long long write_some(int fd, const char* data, std::size_t count)
{
    return ::_write(fd, data, static_cast<unsigned>(count));
}
bool sync_fd(int fd)
{
    return ::_commit(fd) == 0;
}
bool truncate_fd(int fd, std::uint64_t length)
{
    // After cutting, the position is moved to the new end; otherwise the next write would land
    // past it and leave a gap.
    return ::_chsize_s(fd, static_cast<long long>(length)) == 0 && ::_lseeki64(fd, 0, SEEK_END) >= 0;
}
int close_fd(int fd)
{
    return ::_close(fd);
}
#else
int open_file(const std::string& path, int flags)
{
    // O_CLOEXEC keeps the descriptor out of child processes; 0666 is reduced by the process umask.
    return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
}
constexpr int write_flags = O_WRONLY | O_CREAT;
constexpr int exclusive_flag = O_EXCL;
constexpr int truncate_flag = O_TRUNC;
long long write_some(int fd, const char* data, std::size_t count)
{
    return ::write(fd, data, count);
}
bool sync_fd(int fd)
{
    return ::fsync(fd) == 0;
}
bool truncate_fd(int fd, std::uint64_t length)
{
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 && ::lseek(fd, 0, SEEK_END) >= 0;
}
int close_fd(int fd)
{
    return ::close(fd);
}
#endif

} // namespace

bool sync_pacer::due()
{
    using namespace std::chrono;
    // The steady clock is used so that changes to the wall clock cannot make a sync due early or
    // hold it back.
    const std::int64_t now_ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // last_ms_ of -1 means never synced. A true at 0 ms gives false at 999 ms and true again at
    // 1000 ms.
    if (last_ms_ >= 0 && now_ms - last_ms_ < 1000)
        return false;
    last_ms_ = now_ms;
    return true;
}

bool sync_to_disk(const std::string& path)
{
#ifdef _WIN32
    // On Windows the file is opened read-write, because flushing there needs a writable handle;
    // elsewhere read-only is enough for fsync.
    const int fd = open_file(path, _O_RDWR);
#else
    const int fd = open_file(path, O_RDONLY);
#endif
    if (fd < 0)
        return false;
    const bool synced = sync_fd(fd);
    close_fd(fd);
    return synced;
}

append_file::append_file(const std::string& path, mode how) : path_(path)
{
    // create_new adds the exclusive flag, so an existing file makes open fail; replace empties the
    // file instead.
    const int flags = write_flags | (how == mode::create_new ? exclusive_flag : truncate_flag);
    fd_ = open_file(path, flags);
    if (fd_ < 0) {
        // errno is read straight after the failed open, before any other call can change it.
        if (how == mode::create_new && errno == EEXIST)
            throw error(path + " exists already; a recording is never written over another file.");
        throw error(std::string(file_output::open_failed));
    }
}

append_file::~append_file()
{
    if (fd_ >= 0)
        close_fd(fd_);
}

append_file::append_file(append_file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_)
{
}

append_file& append_file::operator=(append_file&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close_fd(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
    }
    return *this;
}

void append_file::append(std::string_view bytes)
{
    if (fd_ < 0)
        file_output::write_failed(path_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long n = write_some(fd_, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried from the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write also counts as failure, so the loop cannot spin forever.
        if (n <= 0) {
            // A full disk may have taken part of the append: the file keeps
            // only whole appends, so a reader never meets half a line.
            truncate_fd(fd_, size_);
            file_output::write_failed(path_);
        }
        done += static_cast<std::size_t>(n);
    }
    // size_ grows only after every byte is written; it is the length that a failed append
    // truncates back to.
    size_ += bytes.size();
}

void append_file::truncate(std::uint64_t length)
{
    if (fd_ < 0 || !truncate_fd(fd_, length))
        file_output::write_failed(path_);
    // size_ follows the file only once the cut has succeeded.
    size_ = length;
}

void append_file::sync()
{
    if (fd_ < 0 || !sync_fd(fd_))
        file_output::write_failed(path_);
}

void append_file::close()
{
    if (fd_ < 0)
        return;
    // fd_ is cleared before closing, so even a failing close leaves the object closed and the
    // destructor will not close it again.
    const int fd = std::exchange(fd_, -1);
    if (close_fd(fd) != 0)
        file_output::write_failed(path_);
}

void append_file::finish()
{
    if (fd_ < 0)
        return;
    // If the sync fails, the descriptor is still closed, and the sync error is the one passed on.
    try {
        sync();
    } catch (const error&) {
        close_quietly();
        throw;
    }
    close();
}

void append_file::close_quietly() noexcept
{
    try {
        close();
    } catch (const error&) {
    }
}

} // namespace vantrel
