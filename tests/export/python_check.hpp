#pragma once

// Reading exports back the way their users do: with pandas and xarray.

#include "test_support.hpp"

#include <cstdlib>
#include <string>

namespace vantrel::testing {

// A Python that imports every module of `modules` ("pandas, xarray"): the
// system's first, whose packages scripts/setup.sh installs; empty when none has them.
inline std::string python_with(const std::string& modules)
{
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c 'import " + modules + "' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

// Runs `script` with `python` and the arguments; what it prints, or "exit N: <stderr>" when it fails.
inline std::string run_python(const std::string& python, const std::string& dir, const std::string& script,
                              const std::string& args)
{
    write_text(dir + "/check.py", script);
    const std::string out = dir + "/python.out";
    const std::string err = dir + "/python.err";
    const std::string command = python + " " + dir + "/check.py " + args + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    if (status != 0)
        return "exit " + std::to_string(status) + ": " + read_text(err);
    return read_text(out);
}

} // namespace vantrel::testing
