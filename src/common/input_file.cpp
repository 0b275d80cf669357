/*
 * Opens an outside input for binary reading after checking that the path names an existing regular
 * file, and records its size.
 */
#include "common/input_file.hpp"

#include "common/error.hpp"

#include <filesystem>
#include <system_error>

namespace vantrel {

input_file open_input(const std::string& path, std::string_view cannot_open)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A status error leaves the type unknown, which exists() rejects, so it reports cannot_open.
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        throw error(std::string(cannot_open));
    if (!fs::is_regular_file(status))
        throw error(std::string(not_a_regular_file));
    input_file in;
    in.size = fs::file_size(path, ec);
    in.stream.open(path, std::ios::binary);
    if (ec || !in.stream)
        throw error(std::string(cannot_open));
    return in;
}

} // namespace vantrel
