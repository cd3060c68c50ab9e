#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace netgeo::test {

// A file in the temporary directory holding the given text, removed again at the end.
class TempFile {
public:
    TempFile(std::string_view name, std::string_view text)
        : path_(std::filesystem::temp_directory_path() /
                ("netgeo-test-" + std::to_string(::getpid()) + "-" + std::string(name))) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace netgeo::test
