#pragma once
// A named text read from a file of the game's assets (translation tables, for one).
#include <filesystem>
#include <memory>
#include <string>

namespace chimney {

struct TextAsset {
    std::string name;
    std::string text;

    // The file's bytes as they are; null, with one error naming the file, when it cannot be
    // read. Files over 16 MiB are refused the same way.
    static std::shared_ptr<TextAsset> Load(const std::filesystem::path& path);
};

}  // namespace chimney
