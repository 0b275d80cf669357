#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::flowthrough {

// The water a record saw: through the 0.2 um filter or the whole water.
enum class water { unknown, total, filtered };

// When a flow-through system switched between filtered and total water: from
// the valve's log or from a schedule of clock time.
class water_switches {
public:
    // The water at a moment: which, since when (the last switch), and which
    // stretch between two switches it belongs to (one per filtered event).
    struct state {
        water seen = water::unknown;
        double since = 0.0;
        std::int64_t stretch = 0;
    };

    // Filtered during [offset, offset + filtered_for) of every period of
    // `every` seconds of UTC. Fails unless 0 < filtered_for < every.
    static water_switches schedule(double every, double filtered_for, double offset);
    // Lines `UNIX_SECONDS,STATE`, STATE `filtered` / `total` or `1` / `0`,
    // each holding until the next line; blank lines, `#` lines and a first
    // line of titles are skipped. Fails with "line N: ..." for any other line
    // and for a time that goes back.
    static water_switches parse_log(std::string_view text);
    // The same from a file; the message starts with the path.
    static water_switches read_log(const std::string& path);

    // Before the log's first line the water is unknown.
    state at(double utc) const;

private:
    bool scheduled_ = false;
    double every_ = 0.0;
    double filtered_for_ = 0.0;
    double offset_ = 0.0;
    // The log's switches: where the state changes, and to what.
    std::vector<double> times_;
    std::vector<water> states_;
};

} // namespace vantrel::flowthrough
