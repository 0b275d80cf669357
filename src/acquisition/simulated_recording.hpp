#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

class meter_simulator;

// Records a simulated meter into data files with clock time, one per hour of
// UTC (a new file at every full hour), as a long deployment leaves them:
// the simulator's byte stream decoded by the meter's own reader, every
// record with its UTC from `start_utc` on. The files are named
// `<model>_<serial>_<YYYYMMDDTHHMMSS>Z.dat` in `dir` (made when missing); a
// file that exists already is never written over. Returns the paths in time order.
std::vector<std::string> write_hourly_files(meter_simulator& simulator, const std::string& device_path,
                                            double start_utc, std::size_t records, const std::string& dir);

} // namespace vantrel
