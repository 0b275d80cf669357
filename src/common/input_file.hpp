#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace vantrel {

// A file of outside input, opened for reading. Only a regular file is
// opened: a device (/dev/zero), a pipe or a directory would never end, or
// would wait for a writer, and is refused before it is touched. What is read
// stops at the size the file had when opened, so a file that grows all the
// while is read as far as it was.
struct input_file {
    std::ifstream stream;
    std::uint64_t size = 0;
};

// Fails with `cannot_open` when the file is missing or cannot be opened, and
// with "This is not a file that can be read (a device, a pipe or a
// directory)." when it is no regular file.
input_file open_input(const std::string& path, std::string_view cannot_open);

inline constexpr std::string_view not_a_regular_file =
    "This is not a file that can be read (a device, a pipe or a directory).";

} // namespace vantrel
