// Stored preference values: an enciphered value as it may be found in a damaged or edited
// store, read back as each type the game asks for. The first byte picks the type; the rest is
// the stored text. Reading never crashes; a value that is not of the asked type gives the
// default.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzWorld.h"
#include "engine/PlayerPrefs.h"
#include "persistence/DateTime.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/TimeSpan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::StartQuietEngine();
    if (size == 0) return 0;
    using chimney::EncryptedPlayerPrefs;
    const std::string key = "Fuzz.VALUE";
    const std::string stored(reinterpret_cast<const char*>(data + 1), size - 1);
    // The raw text under the enciphered key, as a damaged store would hold it.
    hearth::PlayerPrefs::SetString(EncryptedPlayerPrefs::EncryptKey(key), stored);
    (void)EncryptedPlayerPrefs::GetValue(key);
    switch (data[0] % 7) {
        case 0: (void)EncryptedPlayerPrefs::GetString(key, "default"); break;
        case 1: (void)EncryptedPlayerPrefs::GetInt(key, 7); break;
        case 2: (void)EncryptedPlayerPrefs::GetFloat(key, 0.5f); break;
        case 3: (void)EncryptedPlayerPrefs::GetBool(key, true); break;
        case 4: (void)EncryptedPlayerPrefs::GetDateTime(key, chimney::DateTime()); break;
        case 5: (void)EncryptedPlayerPrefs::GetTimeSpan(key, chimney::TimeSpan()); break;
        default: (void)EncryptedPlayerPrefs::GetLong(key, 9); break;
    }
    // The plain text forms of dates and spans are read from stored text too.
    (void)chimney::DateTime::ParseRoundTrip(stored);
    (void)chimney::DateTime::ParseIso(stored);
    return 0;
}
