#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

// What a data set holds, and which meter a device file or a stream is of.
// The numbers are the ones data sets have always used for these kinds.
enum class meter_model : std::int32_t {
    unknown = 0,
    ixo = 1,        // the hyperspectral meter
    eqa = 2,        // the nine-wavelength meter
    water_file = 3, // a water calibration file
    processed = 4,  // a processed data file
};

// Whether a model word must stand in capitals ("IXO") or may come in any case ("ixo").
enum class letter_case { exact, any };

// The meter a line names by its first three letters: "IXO" or "EQA"
// (tested in this order); unknown otherwise. Device files name their meter
// on line 1, data files on line 2.
meter_model model_named_by(std::string_view line, letter_case letters);

// "ixo" or "eqa", as file names and status texts write the model.
std::string_view model_word(meter_model model);

} // namespace vantrel
