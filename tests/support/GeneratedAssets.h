#pragma once
// Where the build's generators put their output: <build>/assets, beside <build>/tests where
// the test programs live. Empty when the program's own path cannot be read.
#include <filesystem>
#include <system_error>

namespace hearth::testing {

inline std::filesystem::path GeneratedAssets() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path().parent_path() / "assets";
}

// The generated game sounds.
inline std::filesystem::path GeneratedSounds() {
    auto assets = GeneratedAssets();
    return assets.empty() ? assets : assets / "sounds";
}

}  // namespace hearth::testing
