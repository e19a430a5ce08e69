// Record imports: the export text as a player or a cloud copy hands it back, plain (first byte
// even) or enciphered (first byte odd). Every record class the game has is registered, through
// the game's own start-up table, so a new record is fuzzed as soon as the game binds it.
// Whatever the bytes, the import either applies a well-formed document or refuses it; it never
// crashes. What must hold (a violation aborts):
// - a refused import changes nothing: the live records' export and the records as the store
//   holds them are the same before and after;
// - an applied import exports again, and that export imports back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzWorld.h"
#include "app/StartScene.h"
#include "persistence/UserDataManager.h"
#include "persistence/UserDataRegistry.h"

namespace {

chimney::UserDataManager* Manager() {
    static chimney::UserDataManager* manager = [] {
        fuzzing::StartQuietEngine();
        chimney::app::BindStartupTable();
        // A row the game leaves unbound would be skipped by every import: not fuzzed, not played.
        for (const auto& row : chimney::UserDataRegistry::Rows())
            if (!row.Create) std::abort();
        return chimney::UserDataManager::Instance();
    }();
    return manager;
}

// The records as the preference store holds them: each class made afresh and loaded.
std::string StoredRecords() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& row : chimney::UserDataRegistry::Rows()) {
        auto record = row.Create();
        record->Load();
        nlohmann::ordered_json element = nlohmann::ordered_json::object();
        record->WriteExport(element);
        list.push_back(std::move(element));
    }
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void CheckImport(chimney::UserDataManager& manager, bool applied, const std::string& liveBefore,
                 const std::string& storedBefore) {
    if (!applied) {
        if (manager.SaveToString() != liveBefore || StoredRecords() != storedBefore) std::abort();
        return;
    }
    const std::string exported = manager.SaveToString();
    std::string error;
    if (!manager.LoadFromString(exported, &error)) std::abort();
    if (manager.SaveToString() != exported) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chimney::UserDataManager* manager = Manager();
    if (!manager || size == 0) return 0;
    const bool enciphered = (data[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    std::string live = manager->SaveToString(), stored = StoredRecords();
    if (enciphered) {
        (void)manager->ParsePlayTimeEncrypted(text);
        CheckImport(*manager, manager->LoadFromStringEncrypted(text, &error), live, stored);
    } else {
        (void)manager->ParsePlayTime(text);
        CheckImport(*manager, manager->LoadFromString(text, &error), live, stored);
        live = manager->SaveToString();
        stored = StoredRecords();
        CheckImport(*manager, manager->LoadFromBytes(std::span<const std::uint8_t>(data + 1, size - 1), &error), live,
                    stored);
    }
    return 0;
}
