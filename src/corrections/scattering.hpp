#pragma once

#include "corrections/correction_choices.hpp"

namespace vantrel {

// The scattering error of one a value, from the a and c of its channel and
// those of the reference channels (already corrected for everything else):
// what the method subtracts from a. The data set's corrections and a
// flow-through's ap share it, so both correct by the same arithmetic.
double scattering_amount(scattering_method method, double a, double c, double a_ref, double c_ref);

} // namespace vantrel
