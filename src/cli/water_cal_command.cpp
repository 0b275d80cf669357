/*
 * Registers and runs the water-cal subcommand. The --records list is checked once by
 * CLI::Validator at parse time, where an empty string from check_ranges means valid and anything
 * else is the message shown, and is parsed again in run_water_cal. That run loads the data file
 * and an optional earlier blank into a postprocess_session, expands the ranges to indices bounded
 * by the loaded record count, and saves the calibration at the given temperature.
 */
#include "cli/process_command.hpp"

#include "cli/file_checks.hpp"
#include "cli/trace_sink.hpp"
#include "common/error.hpp"
#include "common/text_numbers.hpp"
#include "session/postprocess_session.hpp"

namespace vantrel::cli {

namespace {

struct index_range {
    long long first;
    long long last;
};

// "0-99,150": comma-separated indices and inclusive ranges, 0-based.
std::vector<index_range> parse_ranges(const std::string& list)
{
    std::vector<index_range> ranges;
    for (const auto& part : CLI::detail::split(list, ',')) {
        std::string_view rest = part;
        // A part is a number, optionally followed by '-' and a second number; "0-99" gives {0, 99}
        // and "150" gives {150, 150}, a single index being a range of one.
        const auto first = text::scan_decimal(rest);
        std::optional<long long> last = first;
        if (!rest.empty() && rest.front() == '-') {
            rest.remove_prefix(1);
            last = text::scan_decimal(rest);
        }
        // Text left in rest after the numbers, a negative start, or a descending range such as
        // "9-3" rejects the whole list.
        if (!first || !last || !rest.empty() || *first < 0 || *last < *first)
            throw usage_error("expected indices and ranges such as 0-99,150, got " + list);
        ranges.push_back({*first, *last});
    }
    if (ranges.empty())
        throw usage_error("no records given");
    return ranges;
}

std::string check_ranges(const std::string& list)
{
    try {
        parse_ranges(list);
    } catch (const usage_error& e) {
        return e.what();
    }
    return {};
}

} // namespace

void add_water_cal_command(CLI::App& app, water_cal_options& o)
{
    CLI::App* cmd =
        app.add_subcommand("water-cal", "Make a water calibration file from records of a data file");
    cmd->add_option("INPUT", o.input, "Data file holding the water records")->required();
    cmd->add_option("--records", o.records, "Records to average: indices and ranges, 0-based, e.g. 0-99,150")
        ->required()
        ->check(CLI::Validator(check_ranges, "LIST"));
    cmd->add_option("--temperature", o.temperature, "Temperature of the water, degrees C")
        ->required()
        ->check(CLI::Validator(check_number, "T"));
    cmd->add_option("-o,--output", o.output, "Water calibration file to write (.wcf)")->required();
    cmd->add_option("--water", o.water, "Earlier blank to subtract from these records");
    add_threads_option(*cmd, o.threads);
}

void run_water_cal(const water_cal_options& o)
{
    // The output path is checked against the input and, when one is given, the earlier blank
    // before anything is loaded.
    refuse_overwriting_inputs(o.output, {&o.input, o.water ? &*o.water : nullptr});
    postprocess_session session;
    session.make_log = trace_log;
    session.sharing.threads = o.threads;
    about_file(o.input, [&] { session.load_data_file(o.input); });
    tell_load_notes(o.input, session.data());
    if (o.water)
        about_file(*o.water, [&] { session.load_water(*o.water, {}); });
    const std::size_t records = session.data().records.size();

    std::vector<std::int32_t> indices;
    for (const index_range& r : parse_ranges(o.records)) {
        // Since first <= last, checking only last bounds the whole range: with 100 records,
        // "0-100" fails because indices run from 0 to 99.
        if (static_cast<std::size_t>(r.last) >= records)
            throw usage_error("--records: " + std::to_string(r.last) + " is past the last record (" +
                              std::to_string(records) + " records, numbered from 0)");
        // Indices keep the order given and are not merged, so "0-2,1" yields 0, 1, 2, 1.
        for (long long i = r.first; i <= r.last; ++i)
            indices.push_back(static_cast<std::int32_t>(i));
    }
    // The temperature text already passed check_number at parse time, and leading_double reads its
    // numeric value.
    about_output(o.output,
                 [&] { session.save_water_cal(o.output, indices, text::leading_double(o.temperature)); });
}

} // namespace vantrel::cli
