// The data file loader in data mode: meter-format files of both models and
// processed files. A file it accepts must give a data set that the
// corrections and the writers can work on.

#include "fuzz_support.hpp"

#include <sstream>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::input_file file("data");
    const std::string& path = file.write(data, size);
    IXO_Data ds;
    const std::string failure = fuzz::failure_of([&] { ds.load_file(path, false); });
    // The same file read in pieces on two threads: the same records, notes and failure.
    IXO_Data split;
    split.sharing = {2, size / 3 + 1, 1};
    fuzz::require(fuzz::failure_of([&] { split.load_file(path, false); }) == failure,
                  "a load on two threads fails as one on one thread");
    fuzz::require(fuzz::same_load(split, ds), "a load on two threads gives what one thread gives");
    if (!failure.empty())
        return 0;
    fuzz::require(ds.model == meter_model::ixo || ds.model == meter_model::eqa ||
                      ds.model == meter_model::processed,
                  "a loaded data file is of a meter model or processed");
    fuzz::check_data_set(ds);

    fuzz::exercise_corrections(ds, temperature_source::constant, salinity_source::constant);
    fuzz::exercise_corrections(ds, temperature_source::onboard,
                               salinity_source::constant); // the meter's own temperature
    fuzz::check_data_set(ds);

    // The writers: a meter-format file and a processed file, into memory.
    std::ostringstream out;
    fuzz::accepted([&] {
        ds.write_meter_header(out);
        ds.write_records(out, {}, false, false, false, true);
    });
    fuzz::accepted([&] {
        ds.write_processed_header(out, false);
        ds.write_records(out, {}, true, false, false, false);
    });

    // The records written on two threads: the same bytes and the same failure.
    for (const bool corrected : {false, true}) {
        std::ostringstream one;
        std::ostringstream two;
        const std::string one_failure =
            fuzz::failure_of([&] { ds.write_records(one, {}, corrected, false, false, !corrected); });
        const std::string two_failure = fuzz::failure_of([&] {
            ds.write_records(two, {}, corrected, false, false, !corrected, 0.0,
                             {2, 1, ds.records.size() / 3 + 1});
        });
        fuzz::require(one_failure == two_failure && one.str() == two.str(),
                      "records written on two threads are those one thread writes");
    }
    return 0;
}
