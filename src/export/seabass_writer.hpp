#pragma once

#include "common/parallel.hpp"

#include <iosfwd>
#include <string>
#include <string_view>

namespace vantrel {

struct export_content;

// The header from /begin_header to /end_header (each line ending in LF) of a
// SeaBASS file named `data_file_name`. Fails when the rows have no clock time
// (the archive dates every line), and names the first rule of the archive's
// format the header breaks, so that no file the archive would refuse is written.
std::string seabass_header(const export_content& content, const std::string& data_file_name);
// The data lines under that header: date, time, [depth,] agp..., cgp...
// [, the _sd fields, bincount], -9999 for a missing value, formatted on the
// threads `sharing` allows and written in order.
void write_seabass_data(std::ostream& out, const export_content& content, const work_sharing& sharing = {});

// The first rule of the archive's published format that `file_text` (a header,
// or a whole file) breaks, in words; empty when it keeps them all.
std::string seabass_problem(std::string_view file_text);

} // namespace vantrel
