#pragma once

// Runs vantrel-cli to its end through the shell, for the tests of its commands.

#include "test_support.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace vantrel::testing {

struct run_result {
    int exit_code;
    std::string err;
    std::string out;
};

// `args` as a shell would split them; standard output and error land in
// files under `dir` and are read back.
inline run_result run_cli(const std::string& args, const std::string& dir)
{
    const std::string out = dir + "/stdout.txt";
    const std::string err = dir + "/stderr.txt";
    const std::string cmd = std::string(VANTREL_CLI) + " " + args + " >" + out + " 2>" + err;
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err), read_text(out)};
}

// The arguments of `replay` of `capture` with `device` into `output`.
inline std::string replay_args(const std::string& capture, const std::string& device,
                               const std::string& output)
{
    return "replay " + capture + " --device " + device + " -o " + output;
}

} // namespace vantrel::testing
