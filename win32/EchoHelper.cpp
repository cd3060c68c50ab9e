#include "win32/EchoHelper.h"

#include <unistd.h>

#include <filesystem>

namespace win32 {

std::string EchoHelperPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = program.parent_path();
    const std::filesystem::path installed =
        folder.parent_path() / ECHO_HELPER_LIBEXEC / ECHO_HELPER_NAME;
    for (const std::filesystem::path& place : {installed, folder / ECHO_HELPER_NAME})
        if (access(place.c_str(), X_OK) == 0)
            return place.string();
    return installed.string();
}

} // namespace win32
