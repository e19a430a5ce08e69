// The translation tables the game ships: complete, consistent, and drawn in every script.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "ServicesFixture.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiSystem.h"
#include "persistence/LocalizeUserData.h"
#include "services/LocalizeComponents.h"
#include "services/LocalizeManager.h"
#include "services/PlayerServicesScene.h"
#include "support/EngineFixture.h"

using namespace chimney;

namespace {

const std::filesystem::path ASSETS = hearth::testing::SourceDir() / "assets";

// The order matters as well as the names: the manager's list is compared with this one element by
// element.
const char* const LANGUAGES[] = {"English", "German", "French", "Spanish", "Portuguese (Brazil)", "Russian", "Japanese"};

// Collects the distinct {number} marks of a text. As a set it ignores order and repeats, so a
// translation may move {0} behind {1} or use it twice, but may not drop it or add {2}.
std::set<std::string> Placeholders(const std::string& text) {
    std::set<std::string> out;
    // Only digits between braces count: {0} matches, {name} does not. Being static, the pattern is
    // compiled once for all calls.
    static const std::regex placeholder(R"(\{\d+\})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// Uses the manager's own listing as the source of keys: the English section says which keys exist,
// and each language is then asked for every one of them. A key added to the English table is
// covered without touching this test.
TEST_F(ServicesTest, ShippedTablesCoverEveryKeyInEveryLanguage) {
    AddPlayerServicesSceneData(ASSETS);
    LocalizeManager& manager = *LocalizeManager::Instance();
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Warning), 0) << "the shipped tables load without a warning";
    ASSERT_EQ(manager.Languages(), std::vector<std::string>(std::begin(LANGUAGES), std::end(LANGUAGES)));
    const char* const tutorial[] = {"TUTORIAL", "Santa Claus automatically moves forward", "Touch to aim",
                                    "Release the touch to throw the gift", "Try to throw gifts down the chimney",
                                    "TUTORIAL COMPLETED"};
    for (const char* key : tutorial) EXPECT_NE(manager.Find("Japanese", key), nullptr) << key;

    manager.SetLanguage("English");
    const std::string listing = manager.ToString();
    size_t keys = 0;
    for (const char* language : LANGUAGES) {
        for (size_t at = listing.find("[Key] "); at != std::string::npos; at = listing.find("[Key] ", at + 1)) {
            // Only the English pass counts; the others leave at their first hit, so the total is
            // not multiplied by the number of languages.
            if (language != std::string("English")) break;
            ++keys;
        }
    }
    // Guards the loop below, which would pass without checking anything if the listing were empty.
    ASSERT_GT(keys, 40u);
    // Every key of every language: present, not empty, with the same placeholders as English.
    for (const char* language : LANGUAGES) {
        manager.SetLanguage(language);
        std::istringstream lines(manager.ToString());
        std::string line;
        bool inEnglish = false;
        while (std::getline(lines, line)) {
            // Each language heading switches the flag, so just the lines under the English heading
            // supply keys.
            if (line.starts_with("[Language] ")) inEnglish = line == "[Language] English";
            if (!inEnglish || !line.starts_with("[Key] ")) continue;
            // "[Key] " is 6 characters long. In "[Key] Shop   [Value] Shop" the separator starts
            // at 10, and 10 - 6 = 4 characters give "Shop".
            const std::string key = line.substr(6, line.find("   [Value] ") - 6);
            const std::string* text = manager.Find(language, key);
            // Has to be an ASSERT, as the lines after it dereference the pointer.
            ASSERT_NE(text, nullptr) << language << ": " << key;
            EXPECT_FALSE(text->empty()) << language << ": " << key;
            // The English lookup can be dereferenced because the key was just read from the
            // English section.
            EXPECT_EQ(Placeholders(*text), Placeholders(*manager.Find("English", key))) << language << ": " << key;
        }
    }
}

TEST_F(ServicesTest, TextFilterTranslatesEnglishTextsAndKeepsUnknownOnes) {
    // Must run before the scene data is added, since that is what brings the manager into being.
    EXPECT_EQ(LocalizeManager::Translate("Touch to aim"), "Touch to aim");  // no manager yet: as it is
    AddPlayerServicesSceneData(ASSETS);
    LocalizeManager::Instance()->SetLanguage("German");
    EXPECT_EQ(LocalizeManager::Translate("TUTORIAL COMPLETED"), "ANLEITUNG ABGESCHLOSSEN");
    // An unknown text comes back unchanged, so the player sees English instead of a gap, and the
    // warning names the missing text.
    EXPECT_EQ(LocalizeManager::Translate("Not in any table"), "Not in any table");
    EXPECT_TRUE(Warned("Translation not found: Not in any table"));
}

// The English keys of the shipped tables.
std::vector<std::string> EnglishKeys(LocalizeManager& manager) {
    std::vector<std::string> keys;
    std::istringstream lines(manager.ToString());
    std::string line;
    bool inEnglish = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("[Language] ")) inEnglish = line == "[Language] English";
        if (inEnglish && line.starts_with("[Key] ")) keys.push_back(line.substr(6, line.find("   [Value] ") - 6));
    }
    return keys;
}

// Every text of every language is drawn with real glyphs, regular and bold: no character falls
// to the missing-glyph box (glyph 0) of the face that draws it (the Japanese come from the CJK
// fallback face, so this fails when the fallback faces are missing).
TEST_F(ServicesTest, EveryShippedTextHasARealGlyphForEachCharacter) {
    AddPlayerServicesSceneData(ASSETS);
    LocalizeManager& manager = *LocalizeManager::Instance();
    const std::vector<std::string> keys = EnglishKeys(manager);
    ASSERT_GT(keys.size(), 40u);
    hearth::FontLibrary& fonts = hearth::UiSystem::Get().Fonts();
    auto font = hearth::Font::Default();
    ASSERT_TRUE(font);
    std::vector<hearth::ShapedGlyph> glyphs;
    for (const char* language : LANGUAGES) {
        int missing = 0;
        for (const std::string& key : keys) {
            const std::string* text = manager.Find(language, key);
            if (!text || text->empty()) continue;
            for (bool bold : {false, true}) {
                fonts.Shape(*text, {hearth::TextSpan{0, static_cast<uint32_t>(text->size()), bold}}, *font, glyphs);
                for (const hearth::ShapedGlyph& g : glyphs) {
                    if (g.glyph != 0) continue;
                    size_t at = g.cluster;
                    const uint32_t cp = hearth::DecodeUtf8(*text, at);
                    if (cp == '\n' || cp == '\r' || cp == '\t') continue;  // line breaks are laid out, not drawn
                    if (++missing <= 5) ADD_FAILURE() << language << ": no glyph for U+" << std::hex << cp << " in \"" << *text << "\"";
                }
            }
        }
        EXPECT_EQ(missing, 0) << language;
    }
}

// A picture of Russian and Japanese labels (build/<preset>/tests/pictures), for looking at.
TEST_F(ServicesTest, RussianAndJapaneseTextsAreDrawn) {
    if (!OpenWindow(640, 360)) GTEST_SKIP() << "no GL context here";
    AddPlayerServicesSceneData(ASSETS);
    hearth::SceneObject* canvas = hearth::CreateCanvas("Texts", {640, 360});
    const char* const keys[] = {"Level complete!", "Santa Claus automatically moves forward", "Daily reward", "Shop"};
    std::vector<hearth::Label*> labels;
    for (int i = 0; i < 4; ++i) {
        hearth::SceneObject* o = hearth::CreateUiObject(keys[i], canvas);
        auto* rt = o->GetComponent<hearth::RectTransform>();
        rt->SetAnchors({0, 1}, {1, 1});
        rt->SetPivot({0.5f, 1});
        rt->SetSizeDelta({-40, 70});
        rt->SetAnchoredPosition({0, -20.0f - 80.0f * static_cast<float>(i)});
        auto* label = o->AddComponent<hearth::Label>();
        label->SetFontSize(32);
        label->SetAlignment(hearth::TextAnchor::MiddleCenter);
        label->SetColor(hearth::Colors::White);
        label->SetText(keys[i]);
        label->SetStyle(i % 2 ? hearth::FontStyle::Bold : hearth::FontStyle::Normal);
        labels.push_back(label);
    }
    EXPECT_EQ(LocalizeLabelsBelow(*canvas), 4);
    for (const char* language : {"Russian", "Japanese"}) {
        LocalizeManager::Instance()->SetLanguage(language);
        EXPECT_EQ(labels[2]->Text(), *LocalizeManager::Instance()->Find(language, "Daily reward"));
        StepFrames(2);
        ASSERT_TRUE(ReadScreen(std::string("texts_") + language));
    }
}

}  // namespace
