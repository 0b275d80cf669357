#pragma once

#include "common/text_numbers.hpp"
#include "corrections/correction_choices.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Words of the `vantrel-cli` command an output records, so that a reader can run it again.
namespace vantrel::command_words {

// A word of a shell command: quoted when it holds anything a shell would read.
inline std::string shell_word(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) ||
               std::string_view("_./:=,+-@%").find(ch) != std::string_view::npos;
    });
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char ch : word)
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

// A number as an option's value, to ten significant digits.
inline std::string number_word(double v)
{
    return text::general(v, 10);
}

// " --temperature T --salinity S [--temperature-correction] [--salinity-correction]
// [--scattering METHOD --reference-wavelength NM]": the options of the choices.
inline std::string correction_words(const correction_choices& k)
{
    std::string c = " --temperature ";
    c += k.temp_source == temperature_source::ctd       ? "ctd"
         : k.temp_source == temperature_source::onboard ? "onboard"
                                                        : number_word(k.const_temp);
    c += " --salinity ";
    c += k.saln_source == salinity_source::ctd ? "ctd" : number_word(k.const_saln);
    if (k.temperature)
        c += " --temperature-correction";
    if (k.salinity)
        c += " --salinity-correction";
    if (k.scattering) {
        c += " --scattering ";
        c += k.method == scattering_method::baseline ? "baseline"
             : k.method == scattering_method::fixed  ? "fixed"
                                                     : "proportional";
        c += " --reference-wavelength " + number_word(k.reference_wavelength);
    }
    return c;
}

} // namespace vantrel::command_words
