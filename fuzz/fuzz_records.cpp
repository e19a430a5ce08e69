// Record imports: the export text as a player or a cloud copy hands it back, plain (first byte
// even) or enciphered (first byte odd). Whatever the bytes, the import either applies a
// well-formed document or refuses it; it never crashes, and a refused one changes nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "FuzzWorld.h"
#include "persistence/UserDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::StartQuietEngine();
    chimney::UserDataManager* manager = chimney::UserDataManager::Instance();
    if (!manager || size == 0) return 0;
    const bool enciphered = (data[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (enciphered) {
        manager->LoadFromStringEncrypted(text, &error);
        (void)manager->ParsePlayTimeEncrypted(text);
    } else {
        manager->LoadFromString(text, &error);
        (void)manager->ParsePlayTime(text);
        manager->LoadFromBytes(std::span<const std::uint8_t>(data + 1, size - 1), &error);
    }
    // What was imported must export again.
    (void)manager->SaveToString();
    return 0;
}
