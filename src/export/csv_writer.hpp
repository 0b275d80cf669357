#pragma once

#include "common/parallel.hpp"

#include <iosfwd>

namespace vantrel {

struct export_content;

// A tidy CSV: `# ` lines on the sources, corrections and command, one row of
// column names, then one comma-separated row per record or bin, `nan` for a
// missing value; `pandas.read_csv(path, comment='#')` reads it as it stands.
// The rows are formatted on the threads `sharing` allows, written in order.
void write_csv(std::ostream& out, const export_content& content, const work_sharing& sharing = {});

} // namespace vantrel
