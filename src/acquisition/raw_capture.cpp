/*
 * Writes the stream's bytes to an append file and tracks which stream bytes the file holds as
 * [first_, written_). append_new writes only the part of the held bytes past written_, and
 * continue_in cuts the file at a record boundary and starts the next file from there.
 */
#include "acquisition/raw_capture.hpp"

#include "common/error.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vantrel {

void raw_capture::open(const std::string& path, append_file::mode how, std::uint64_t from)
{
    file_ = append_file(path, how);
    sync_ = sync_pacer{};
    first_ = from;
    written_ = from;
}

void raw_capture::append_new(const std::vector<std::uint8_t>& held, std::uint64_t held_from)
{
    const std::uint64_t end = held_from + held.size();
    // Nothing is written when the held bytes end at or before written_, or when they begin past it
    // and the bytes in between are no longer held.
    if (!file_.is_open() || end <= written_ || written_ < held_from)
        return;
    // With held_from = 1000, 500 bytes held and written_ = 1200, writing starts 200 bytes in,
    // appends 300, and written_ becomes 1500.
    const auto at = static_cast<std::size_t>(written_ - held_from);
    file_.append(std::string_view(reinterpret_cast<const char*>(held.data()) + at, held.size() - at));
    written_ = end;
    if (sync_.due())
        file_.sync();
}

void raw_capture::continue_in(const std::string& path, std::uint64_t at,
                              const std::vector<std::uint8_t>& held, std::uint64_t held_from)
{
    // The bytes past the cut, already written, begin the next file instead.
    if (written_ > at)
        file_.truncate(at - first_);
    close();
    open(path, append_file::mode::create_new, at);
    // The bytes from `at` on are written again into the new file, which needs `held` to still
    // cover `at`.
    append_new(held, held_from);
}

void raw_capture::close()
{
    file_.finish();
}

void raw_capture::abandon() noexcept
{
    file_.close_quietly();
}

std::string fresh_name(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec))
        return path;
    const fs::path p(path);
    // The parent folder is kept in the stem, so "d/run.dat" is tried as "d/run_2.dat", then
    // "d/run_3.dat", and so on, with no limit.
    const std::string stem = (p.parent_path() / p.stem()).string();
    const std::string ext = p.extension().string();
    for (int k = 2;; ++k) {
        const std::string candidate = stem + "_" + std::to_string(k) + ext;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

} // namespace vantrel
