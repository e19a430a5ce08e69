/*
 * Loads a whole file into memory as a named text, checking its size before opening it.
 */
#include "services/TextAsset.h"

#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace chimney {

namespace {
// 16 << 20 is 16,777,216 bytes; a file of exactly that size still loads.
constexpr std::uintmax_t MAX_TEXT_ASSET_BYTES = 16u << 20;
}

std::shared_ptr<TextAsset> TextAsset::Load(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A missing file already ends here, since its size cannot be read.
    if (ec) {
        hearth::Log::Error("Text asset cannot be read: " + path.string() + " (" + ec.message() + ")");
        return nullptr;
    }
    if (size > MAX_TEXT_ASSET_BYTES) {
        hearth::Log::Error("Text asset too large (over 16 MiB): " + path.string());
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        hearth::Log::Error("Text asset cannot be read: " + path.string());
        return nullptr;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    auto asset = std::make_shared<TextAsset>();
    // The name drops folder and extension: "tables/en.txt" gives "en".
    asset->name = path.stem().string();
    asset->text = buffer.str();
    return asset;
}

}  // namespace chimney
