// Translation tables: any text loads without a crash, every text it stores is valid UTF-8, and
// the listing and lookups of what it stored work: each key the text names (its lines' first
// fields, up to 64) is looked up in every language, localized (with an argument too) and
// translated, and every text that comes back is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
    for (const std::string& language : manager->Languages()) {
        manager->SetLanguage(language);
        if (!ValidUtf8(language)) std::abort();
    }
    const std::string listing = manager->ToString();
    if (!ValidUtf8(listing)) std::abort();
    (void)manager->Localize("hello");
    (void)chimney::LocalizeManager::Translate("hello");

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> languages = manager->Languages();
    std::size_t keys = 0;
    for (std::size_t at = 0; at < text.size() && keys < 64; ++keys) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::string key(line.substr(0, line.find(',')));
        if (!key.empty() && key.front() == '"') key.erase(0, 1);
        if (!key.empty() && key.back() == '"') key.pop_back();
        for (const std::string& language : languages) {
            const std::string* found = manager->Find(language, key);
            if (found && !ValidUtf8(*found)) std::abort();
        }
        if (manager->HasTranslation(key) && !ValidUtf8(manager->Localize(key))) std::abort();
        if (!ValidUtf8(manager->Localize(key, 42, "gift"))) std::abort();
        // A text with no translation comes back as it is, so only a valid one must stay valid.
        if (ValidUtf8(key) && !ValidUtf8(chimney::LocalizeManager::Translate(key))) std::abort();
        (void)chimney::LocalizeManager::TranslateQuietly(key);
    }
    return 0;
}
