#pragma once

#include "common/error.hpp"

#include <initializer_list>
#include <string>

// What the commands check of the files they are given, so that a message
// always names the file and nothing the user gave is overwritten.
namespace vantrel::cli {

// Fails with "<path>: the file does not exist." or "<path>: is a directory,
// not a file." before anything reads it.
void require_input_file(const std::string& path);

// Fails, before anything is written, when the output names one of the
// inputs (the same file under any name).
void refuse_overwriting_inputs(const std::string& output, std::initializer_list<const std::string*> inputs);

// Runs `work` on the file at `path`; an error it raises comes out with the
// path before its text ("out.dat: Unable to open file for saving. ...").
template <class Work> auto about_output(const std::string& path, Work work)
{
    try {
        return work();
    } catch (const error& e) {
        throw error(path + ": " + e.what());
    }
}

// The same for a file read, which must exist first ("examples/x.ctd: Unable to open file.").
template <class Read> auto about_file(const std::string& path, Read read)
{
    require_input_file(path);
    return about_output(path, read);
}

} // namespace vantrel::cli
