#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// What a user tells about the data for the archive and the conventions: the
// `key = value` lines of a metadata file, keys in lower case, in file order.
struct product_metadata {
    std::vector<std::pair<std::string, std::string>> entries;

    // The value of `key`; empty when not given.
    std::string value(std::string_view key) const;
    // Entries whose key is none of the keys with a meaning of their own.
    std::vector<std::pair<std::string, std::string>> further() const;
};

// Keys with a meaning of their own in the SeaBASS header and the NetCDF attributes.
bool is_known_metadata_key(std::string_view key);

// Reads `key = value` lines; blank lines and lines starting with `#` are
// skipped, an empty value counts as not given. Fails with "line N: ..." for
// a line without `=`, a key that is no attribute name, a key given twice,
// a key the program writes itself, or a position or depth that is no number.
product_metadata parse_metadata(std::string_view text);
// The same from a file; the message starts with the path.
product_metadata read_metadata_file(const std::string& path);

} // namespace vantrel
