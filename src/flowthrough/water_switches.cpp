/*
 * Turns a valve log or a fixed schedule into the water a record saw at a given UTC. schedule,
 * parse_log and read_log each build a water_switches; read_log adds the path to parse errors. at
 * then gives, for each record, the water seen, the time of the last switch and a stretch number
 * that changes at every switch.
 */
#include "flowthrough/water_switches.hpp"

#include "common/error.hpp"
#include "common/input_file.hpp"
#include "common/text_numbers.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::flowthrough {

namespace {

water state_named(std::string_view word)
{
    if (word == "filtered" || word == "1")
        return water::filtered;
    if (word == "total" || word == "0")
        return water::total;
    return water::unknown;
}

} // namespace

water_switches water_switches::schedule(double every, double filtered_for, double offset)
{
    // Written as !(every > 0.0) so that a NaN period fails too.
    if (!(every > 0.0) || !std::isfinite(every) || !std::isfinite(offset))
        throw error("The filtered period must be a positive number of seconds.");
    // A NaN filtered_for fails here as well, since both comparisons are false.
    if (!(filtered_for > 0.0 && filtered_for < every))
        throw error("The filtered water must last more than 0 seconds and less than the period of " +
                    text::general(every) + " s.");
    water_switches w;
    w.scheduled_ = true;
    w.every_ = every;
    w.filtered_for_ = filtered_for;
    w.offset_ = offset;
    return w;
}

water_switches water_switches::parse_log(std::string_view text)
{
    water_switches w;
    std::size_t line_no = 0;
    bool seen_line = false;
    std::string_view line;
    while (text::next_content_line(text, line_no, line)) {
        const bool first = !seen_line;
        seen_line = true;
        const std::size_t comma = line.find(',');
        std::string_view number = text::trimmed(line.substr(0, comma));
        const auto time = text::scan_double(number);
        // The number must fill the whole field before the comma: text left after it in number
        // means the field is not a time.
        const bool is_time = time && number.empty() && std::isfinite(*time);
        // A title line ("unix_seconds,state") is taken only where titles stand.
        if (first && !time)
            continue;
        const auto fail = [&](const std::string& what) {
            throw error("line " + std::to_string(line_no) + ": " + what);
        };
        const water state = comma == std::string_view::npos
                                ? water::unknown
                                : state_named(text::trimmed(line.substr(comma + 1)));
        if (!is_time || state == water::unknown)
            fail("expected UNIX_SECONDS,STATE with STATE filtered, total, 1 or 0, got " + std::string(line));
        // Equal times pass; only a time strictly earlier than the last kept switch fails.
        if (!w.times_.empty() && *time < w.times_.back())
            fail("the time goes back: the log's lines must follow each other in time");
        // A line that repeats the state is no switch.
        if (w.states_.empty() || w.states_.back() != state) {
            // Because repeated states are merged, every kept index is a real switch, so at() can
            // use the index as the stretch number.
            w.times_.push_back(*time);
            w.states_.push_back(state);
        }
    }
    if (w.times_.empty())
        throw error("The switch log holds no line UNIX_SECONDS,STATE.");
    return w;
}

water_switches water_switches::read_log(const std::string& path)
{
    input_file file = open_input(path, "Unable to open file.");
    // Only the size the file had when opened.
    std::string content(static_cast<std::size_t>(file.size), '\0');
    file.stream.read(content.data(), static_cast<std::streamsize>(content.size()));
    // Shortens the text when the stream yields fewer bytes than the size it had when opened.
    content.resize(static_cast<std::size_t>(file.stream.gcount()));
    try {
        return parse_log(content);
    } catch (const error& e) {
        throw error(path + ": " + e.what());
    }
}

water_switches::state water_switches::at(double utc) const
{
    if (scheduled_) {
        // Example: every 3600, filtered_for 600, offset 0, utc 4000 gives k 1 and start 3600; 400
        // < 600 gives filtered, stretch 2. At utc 5000 the water is total since 4200, stretch 3.
        const double k = std::floor((utc - offset_) / every_);
        const double start = offset_ + k * every_;
        const auto stretch = static_cast<std::int64_t>(k) * 2;
        if (utc - start < filtered_for_)
            return {water::filtered, start, stretch};
        return {water::total, start + filtered_for_, stretch + 1};
    }
    // upper_bound finds the first switch later than utc, so a switch at exactly utc already
    // applies.
    const auto after = std::upper_bound(times_.begin(), times_.end(), utc);
    if (after == times_.begin())
        return {};
    const auto i = static_cast<std::size_t>(after - times_.begin()) - 1;
    return {states_[i], times_[i], static_cast<std::int64_t>(i)};
}

} // namespace vantrel::flowthrough
