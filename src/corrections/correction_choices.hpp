#pragma once

#include <cstdint>

namespace vantrel {

// Where the corrections take the water's temperature and salinity from. The
// numbers are those processed files and settings have always stored.
enum class temperature_source : std::int32_t {
    constant = 1, // the number the user gives
    ctd = 2,      // the merged CTD rows
    onboard = 3,  // the meter's own sensor, per record
};

enum class salinity_source : std::int32_t {
    constant = 1,
    ctd = 2,
};

enum class scattering_method : std::int32_t {
    none = 0,
    baseline = 1,     // subtract a at the reference wavelength
    proportional = 2, // subtract it scaled by b over the reference b
    fixed = 3,        // subtract 14 % of b
};

// Everything a user chooses about the corrections of a data set: what the
// window's post-processing panel shows and what `vantrel-cli process` takes
// as options. Faces fill one and hand it to the data set or the session.
struct correction_choices {
    bool temperature = false; // correct for the water's temperature
    bool salinity = false;    // correct for its salinity
    bool water = false;       // subtract the water blank
    bool scattering = false;  // correct the a channels for scattering
    temperature_source temp_source = temperature_source::constant;
    salinity_source saln_source = salinity_source::constant;
    double const_temp = 21.0; // degrees C, for the constant source
    double const_saln = 17.0; // psu, for the constant source
    scattering_method method = scattering_method::none;
    double reference_wavelength = 715.0; // nm, the wavelength asked for
};

} // namespace vantrel
