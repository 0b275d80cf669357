/*
 * Checks the commands' file arguments before any work starts. A missing input or a directory given
 * as a file becomes an error naming the path, and so does an output that is also one of the
 * inputs.
 */
#include "cli/file_checks.hpp"

#include <filesystem>
#include <system_error>

namespace vantrel::cli {

namespace fs = std::filesystem;

void require_input_file(const std::string& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        throw error(path + ": the file does not exist.");
    if (status.type() == fs::file_type::directory)
        throw error(path + ": is a directory, not a file.");
}

void refuse_overwriting_inputs(const std::string& output, std::initializer_list<const std::string*> inputs)
{
    std::error_code ec;
    for (const std::string* input : inputs) {
        if (input == nullptr)
            continue;
        // fs::equivalent needs both files to exist, so a new output is compared by its weakly
        // canonical path instead. That way out.csv and ./out.csv match even before out.csv exists.
        // A null entry stands for an option not given.
        const bool same = fs::exists(output, ec) && fs::exists(*input, ec)
                              ? fs::equivalent(output, *input, ec)
                              : fs::weakly_canonical(output, ec) == fs::weakly_canonical(*input, ec);
        if (same)
            throw error(output + ": is also an input of this command and would be overwritten; nothing was "
                                 "written. Choose another output name.");
    }
}

} // namespace vantrel::cli
