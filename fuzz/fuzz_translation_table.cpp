// Translation tables: any text loads without a crash, every text it stores is valid UTF-8, and
// the listing and lookups of what it stored work.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzWorld.h"
#include "persistence/UserDataManager.h"
#include "services/LocalizeManager.h"

namespace {
// Checks the shape of the bytes: the lead byte gives the sequence length, and each byte after it
// must have 10 as its top bits. An empty string passes.
bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // For example, 0xE2 0x82 0xAC has a lead byte matching 1110xxxx, so n is 3. A stray
        // continuation byte such as 0x80 gives 0 and is refused.
        const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::StartQuietEngine();
    chimney::UserDataManager::Instance();
    chimney::LocalizeManager* manager = chimney::LocalizeManager::Instance();
    if (!manager) return 0;
    manager->CleanUp();
    manager->LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    // The language set last stays selected after the loop, so the lookups of "hello" below run
    // with it.
    for (const std::string& language : manager->Languages()) {
        manager->SetLanguage(language);
        if (!ValidUtf8(language)) std::abort();
    }
    const std::string listing = manager->ToString();
    if (!ValidUtf8(listing)) std::abort();
    (void)manager->Localize("hello");
    (void)chimney::LocalizeManager::Translate("hello");
    return 0;
}
