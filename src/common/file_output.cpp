#include "common/file_output.hpp"

#include "common/durable_file.hpp"
#include "common/error.hpp"

#include <filesystem>
#include <system_error>

namespace vantrel::file_output {

std::ofstream open(const std::string& path, std::string_view open_message)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw error(std::string(open_message));
    return out;
}

void write_failed(const std::string& path)
{
    throw error("Unable to write to " + path + ".");
}

void check_written(const std::ostream& out, const std::string& path)
{
    if (!out)
        write_failed(path);
}

void finish(std::ofstream& out, const std::string& path)
{
    out.flush();
    check_written(out, path);
    out.close();
    check_written(out, path);
}

whole_file::whole_file(const std::string& path, std::string_view open_message, bool open_stream) : path_(path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status target = fs::status(path, ec);
    if (fs::exists(target) && !fs::is_regular_file(target)) {
        // A device, a pipe or a terminal is written in place: renaming a file
        // over it would replace the device itself.
        temp_ = path;
        in_place_ = true;
    } else {
        // Through a link, the file it names is the one replaced.
        const fs::path real =
            fs::is_symlink(fs::symlink_status(path, ec)) ? fs::canonical(path, ec) : fs::path(path);
        temp_ = (ec ? fs::path(path) : real).string() + ".part";
        target_ = temp_.substr(0, temp_.size() - 5);
    }
    if (open_stream)
        out_ = open(temp_, open_message);
}

whole_file::~whole_file()
{
    if (committed_ || in_place_)
        return;
    if (out_.is_open())
        out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

void whole_file::commit()
{
    if (out_.is_open()) {
        out_.flush();
        check_written(out_, path_);
        out_.close();
        check_written(out_, path_);
    }
    committed_ = true;
    if (in_place_)
        return;
    // On the disk before it takes the name: a power cut then leaves the old
    // file or the new one whole, never an empty one under the name.
    if (!sync_to_disk(temp_))
        write_failed(path_);
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        committed_ = false;
        write_failed(path_);
    }
}

void write_file(const std::string& path, std::string_view content, std::string_view open_message)
{
    whole_file file(path, open_message);
    file.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
    check_written(file.stream(), path);
    file.commit();
}

} // namespace vantrel::file_output
