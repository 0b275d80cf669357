#include "acquisition/raw_capture.hpp"

#include "common/error.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vantrel {

void raw_capture::open(const std::string& path, append_file::mode how)
{
    file_ = append_file(path, how);
    sync_ = sync_pacer{};
    written_ = 0;
}

void raw_capture::append_new(const std::vector<std::uint8_t>& received)
{
    if (!file_.is_open() || received.size() <= written_)
        return;
    file_.append(std::string_view(reinterpret_cast<const char*>(received.data()) + written_,
                                  received.size() - written_));
    written_ = received.size();
    if (sync_.due())
        file_.sync();
}

void raw_capture::close()
{
    if (!file_.is_open())
        return;
    try {
        file_.sync();
    } catch (const error&) {
        abandon();
        throw;
    }
    file_.close();
}

void raw_capture::abandon() noexcept
{
    try {
        file_.close();
    } catch (const error&) {
    }
}

std::string fresh_name(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec))
        return path;
    const fs::path p(path);
    const std::string stem = (p.parent_path() / p.stem()).string();
    const std::string ext = p.extension().string();
    for (int k = 2;; ++k) {
        const std::string candidate = stem + "_" + std::to_string(k) + ext;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

} // namespace vantrel
