/*
 * Declares the replay command's options, whose thread count defaults to machine_threads(), and the
 * functions that register and run the command.
 */
#pragma once

#include "common/parallel.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace vantrel::cli {

// Options of `vantrel-cli replay`.
struct replay_options {
    std::string capture;
    std::string device;
    std::string output;
    std::optional<std::string> start_time;
    std::size_t threads = machine_threads();
};

void add_replay_command(CLI::App& app, replay_options& options);
void run_replay(const replay_options& options);

} // namespace vantrel::cli
