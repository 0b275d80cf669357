#pragma once

#include "dataset/ixo_data.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

// The data line of one record as the data files this program writes hold it:
// the time, the values in the file's column order, then what the file adds,
// ten significant digits and every field followed by a tab.
class data_line_format {
public:
    // `aux`: the merged CTD's temperature, salinity and pressure follow the
    // values. `meter_layout`: the meter's own column order, then its
    // temperature, status and pressure, as in a meter-format file. The clock
    // time closes the line when the data set has it. `time_origin` is taken
    // off every record's time.
    data_line_format(const IXO_Data& data_set, bool aux, bool meter_layout, double time_origin = 0.0);

    // Appends the line of `rec` with the clock time `utc`; `merged` is the
    // record's CTD row (read with aux), `onboard` the meter's own row (null
    // when there is none: its values are then nan).
    void append(std::string& out, const ixo_data& rec, double utc, const ctd_struct* merged,
                const ctd_struct* onboard) const;

    struct column {
        bool is_a;
        std::size_t index;
    };

private:
    std::vector<column> columns_;
    bool aux_;
    bool meter_layout_;
    bool clock_time_;
    double time_origin_;
};

} // namespace vantrel
