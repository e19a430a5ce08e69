// Every screen and services panel of the real game (its director, its camera, its screens), at
// the sizes the game is played at and in every shipped language: no label's text overflows its
// box or breaks inside a word, every panel lies on the screen, the labels of what is in front
// do not cover each other, and every visible text went through the translation tables.
//
// With CHIMNEY_SCREENSHOT_DIR set (and a GL context), EveryScreenPictures writes a picture of
// each screen there, at 1280x720, 2400x1080, 1024x768 and 1080x1920, in English, French,
// Russian and Japanese (and CHIMNEY_PICTURE_LANGUAGES=all for all seven).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/DeviceLinkScreens.h"
#include "app/GameLaunch.h"
#include "app/Options.h"
#include "app/SignInScreens.h"
#include "engine/Application.h"
#include "engine/World.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"
#include "engine/ui/ModalLayer.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "level/LevelManager.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/ads/AdsPresenter.h"
#include "platform/gameservices/DesktopGameServices.h"
#include "platform/share/ShareSheet.h"
#include "services/Items.h"
#include "services/LocalizeComponents.h"
#include "services/LocalizeManager.h"
#include "services/Popups.h"
#include "services/ServicesPanels.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"

using namespace chimney;
using hearth::Label;
using hearth::SceneObject;
using hearth::Vector2;

namespace {

struct Size {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size SIZES[] = {{1280, 720}, {2400, 1080}, {1024, 768}, {1080, 1920}};

struct Box {
    Vector2 min, max;
    bool Overlaps(const Box& o, float slack) const {
        return min.x + slack < o.max.x && o.min.x + slack < max.x && min.y + slack < o.max.y && o.min.y + slack < max.y;
    }
};

Box ScreenBox(const hearth::RectTransform& rt) {
    Box b{Vector2(1e30f), Vector2(-1e30f)};
    for (const hearth::Vector3& c : rt.GetWorldCorners()) {
        b.min = glm::min(b.min, Vector2(c));
        b.max = glm::max(b.max, Vector2(c));
    }
    return b;
}

// Where a label's text is drawn, in screen pixels (its rect, narrowed to the text's extent by
// its alignment).
Box TextBox(Label& label) {
    const Box rect = ScreenBox(*label.GetRectTransform());
    const hearth::UiRect& local = label.GetRectTransform()->GetRect();
    const float scale = local.width > 0 ? (rect.max.x - rect.min.x) / local.width : 1.0f;
    const Vector2 extent = label.TextExtent() * scale;
    const int column = static_cast<int>(label.Alignment()) % 3, row = static_cast<int>(label.Alignment()) / 3;
    Box b;
    b.min.x = column == 0 ? rect.min.x : column == 1 ? (rect.min.x + rect.max.x - extent.x) * 0.5f : rect.max.x - extent.x;
    b.max.x = b.min.x + extent.x;
    b.max.y = row == 0 ? rect.max.y : row == 1 ? (rect.min.y + rect.max.y + extent.y) * 0.5f : rect.min.y + extent.y;
    b.min.y = b.max.y - extent.y;
    return b;
}

bool IsShown(Label& label) {
    if (!label.IsActiveAndEnabled() || label.Text().empty() || label.GetColor().a <= 0.01f) return false;
    for (hearth::Transform* t = label.GetTransform(); t; t = t->GetParent()) {
        auto* group = t->GetSceneObject()->GetComponent<hearth::CanvasGroup>();
        if (group && group->IsActiveAndEnabled() && group->Alpha <= 0.01f) return false;
        if (auto* canvas = t->GetSceneObject()->GetComponent<hearth::Canvas>(); canvas && canvas->IsRootCanvas())
            return canvas->RenderMode() != hearth::CanvasRenderMode::WorldSpace;
    }
    return false;
}

std::string Path(SceneObject* o) {
    std::string path = o->GetName();
    for (hearth::Transform* t = o->GetTransform()->GetParent(); t; t = t->GetParent()) path = t->GetSceneObject()->GetName() + "/" + path;
    return path;
}

class EveryScreen : public hearth::testing::EngineTest {
protected:
    void Launch(const Size& size, bool draw) {
        DesktopGameServices::SetDefaultUrl("http://127.0.0.1:9");  // nobody answers: the game plays on, not signed in
        app::Options options;
        options.headless = true;
        options.noDraw = !draw;
        options.width = size.width;
        options.height = size.height;
        options.seed = 7;
        app::LaunchGame(options, hearth::testing::GeneratedAssets().string(), "test");
        StepFrames(10);
        UserDataManager::Instance()->GetData<UserData>()->SetFirstTimePlay(false);
        UserDataManager::Instance()->GetData<UserData>()->SetBestScore(1840);
        levels = LevelManager::Instance();
        ReadTables();
    }
    void Resize(const Size& size) {
        hearth::Screen::SetSize(size.width, size.height);
        StepFrames(2);
    }

    // The tables' English keys, and for the formats among them a pattern of what they show.
    void ReadTables() {
        LocalizeManager& m = *LocalizeManager::Instance();
        std::istringstream lines(m.ToString());
        std::string line;
        bool inEnglish = false;
        keys.clear();
        while (std::getline(lines, line)) {
            if (line.starts_with("[Language] ")) inEnglish = line == "[Language] English";
            if (inEnglish && line.starts_with("[Key] ")) keys.push_back(line.substr(6, line.find("   [Value] ") - 6));
        }
    }
    static std::regex PatternOf(const std::string& format) {
        std::string out;
        static const std::string special = R"(\^$.|?*+()[]{})";
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] == '{' && i + 2 < format.size() && std::isdigit(static_cast<unsigned char>(format[i + 1])) && format[i + 2] == '}') {
                out += ".+";
                i += 2;
                continue;
            }
            if (special.find(format[i]) != std::string::npos) out += '\\';
            out += format[i];
        }
        return std::regex(out);
    }

    static std::string Upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // The English key (or format) a shown text is, if any: the text itself, the text without
    // the numbers written beside it ("Buy  120"), or an upper-cased message.
    const std::string* KeyOf(const std::string& shown) {
        static const std::regex numbers(R"(^[\s\d+%:.,-]*(.*?)[\s\d+%:.,-]*$)");
        std::smatch m;
        const std::string text = std::regex_match(shown, m, numbers) && m[1].length() > 0 ? m[1].str() : shown;
        for (const std::string& k : keys)
            if (k == text || k == shown || Upper(k) == text) return &k;
        for (const std::string& k : keys) {
            if (k.find('{') == std::string::npos) continue;
            if (std::regex_match(shown, PatternOf(k)) || std::regex_match(shown, PatternOf(Upper(k)))) return &k;
        }
        return nullptr;
    }

    // A language's own name (the language choice shows each in its own script).
    bool IsLanguageName(const std::string& text) {
        LocalizeManager& m = *LocalizeManager::Instance();
        for (const std::string& language : m.Languages())
            if (const std::string* name = m.Find(language, LanguageDropdown::LANGUAGE_NAME_KEY); name && *name == text) return true;
        return false;
    }

    // Every way the screens can be seen. Each opens its screen (and what it stands on) and
    // answers whether it could.
    struct Screen {
        const char* name;
        std::function<bool(EveryScreen&)> open;
    };
    template <typename T>
    static T* Find() {
        // Panels wait hidden on the canvases, which are shown.
        for (hearth::Canvas* canvas : hearth::UiSystem::Get().Canvases())
            for (T* c : canvas->GetSceneObject()->GetComponentsInChildren<T>(true)) return c;
        return nullptr;
    }
    void CloseEverything() {
        for (int i = 0; i < 8 && hearth::ModalLayer::Topmost(); ++i) {
            if (!hearth::ModalLayer::Topmost()->Close()) hearth::ModalLayer::Topmost()->GetSceneObject()->SetActive(false);
            StepFrames(25);
        }
        if (levels->State() != ELevelState::Home) {
            if (levels->State() == ELevelState::Pause) levels->Pause(false);
            levels->Home();
        }
        StepFrames(25);
    }
    std::vector<Screen> Screens() {
        return {
            {"home", [](EveryScreen&) { return true; }},
            {"settings", [](EveryScreen& t) { return t.Press("SettingsButton"); }},
            {"levels", [](EveryScreen& t) { return t.Press("LevelsButton"); }},
            {"language", [](EveryScreen& t) {
                 if (!t.Press("SettingsButton")) return false;
                 auto* choice = Find<LanguageDropdown>();
                 auto* dropdown = choice ? choice->GetComponent<hearth::Dropdown>() : nullptr;
                 if (!dropdown) return false;
                 dropdown->Show();
                 return dropdown->IsExpanded();
             }},
            {"daily_reward", [](EveryScreen& t) { return t.Press("DailyRewardButton"); }},
            {"shop", [](EveryScreen& t) { return t.Press("ShopButton"); }},
            {"shop_question", [](EveryScreen& t) {
                 ItemManager::Instance()->SetCoin(500);
                 if (!t.Press("ShopButton")) return false;
                 Find<ShopScreen>()->Choose(4);
                 return PopupYesNo::Find() != nullptr;
             }},
            {"shop_notice", [](EveryScreen& t) {
                 ItemManager::Instance()->SetCoin(0);
                 if (!t.Press("ShopButton")) return false;
                 Find<ShopScreen>()->Choose(4);
                 return PopupOk::Find() != nullptr;
             }},
            {"leaderboard", [](EveryScreen&) {
                 auto* board = Find<app::LeaderboardScreen>();
                 if (!board) return false;
                 board->Open();
                 return true;
             }},
            // The device link's box, showing a code and taking one (not signed in here: the
            // status line says so, in the player's language too).
            {"link_code", [](EveryScreen&) {
                 auto* board = Find<app::LeaderboardScreen>();
                 auto* box = Find<app::DeviceLinkBox>();
                 if (!board || !box) return false;
                 board->Open();
                 box->ShowCode();
                 return true;
             }},
            {"link_entry", [](EveryScreen&) {
                 auto* board = Find<app::LeaderboardScreen>();
                 auto* box = Find<app::DeviceLinkBox>();
                 if (!board || !box) return false;
                 board->Open();
                 box->ShowEntry();
                 return true;
             }},
            {"play", [](EveryScreen& t) {
                 t.levels->Begin(false);
                 t.levels->SetProgressScore(420);
                 t.levels->SetProgressRatio(0.4f);
                 return true;
             }},
            {"pause", [](EveryScreen& t) {
                 t.levels->Begin(false);
                 t.levels->SetProgressScore(420);
                 t.levels->Pause(true);
                 return true;
             }},
            {"tutorial", [](EveryScreen& t) {
                 t.levels->Begin(true);
                 t.StepFrames(90);
                 return true;
             }},
            {"gameover0", [](EveryScreen& t) {
                 t.levels->Begin(false);
                 t.levels->Complete(false, 0);
                 return true;
             }},
            {"gameover1", [](EveryScreen& t) {
                 t.levels->Begin(false);
                 t.levels->Complete(false, 0);
                 t.StepFrames(2);
                 if (t.levels->State() == ELevelState::GameOver0) t.levels->CancelToWatchAds();
                 return true;
             }},
            {"complete", [](EveryScreen& t) {
                 t.levels->Begin(false);
                 t.levels->SetProgressScore(960);
                 t.levels->Complete(true, 0);
                 return true;
             }},
            {"share_sheet", [](EveryScreen&) {
                 ShareSheet::Get().Share({LocalizeManager::Translate("Share your win"),
                                          hearth::Format(LocalizeManager::Translate("I delivered every gift of level {0} in Chimney Drop!"), 3),
                                          LocalizeManager::Translate("Share your win"), "", "image/png"});
                 return hearth::ModalLayer::Topmost() != nullptr;
             }},
            {"video", [](EveryScreen&) {
                 AdsPresenter::Get()->PresentVideo(30, [] {}, [] {});
                 return true;
             }},
            {"consent", [](EveryScreen&) {
                 AdsPresenter::Get()->PresentConsentForm([](ConsentChoice) {});
                 return true;
             }},
        };
    }

    bool Press(const std::string& name) {
        for (hearth::Button* b : hearth::World::Get().FindObjectsOfType<hearth::Button>())
            if (b->IsActiveAndEnabled() && b->GetSceneObject()->GetName() == name) {
                hearth::BaseEventData data;
                b->OnSubmit(data);
                StepFrames(2);
                return true;
            }
        return false;
    }

    // What is wrong with the shown screen, one line each.
    void Check(const std::string& where, const std::string& language, std::vector<std::string>& problems) {
        const int w = hearth::Screen::Width(), h = hearth::Screen::Height();
        LocalizeManager& m = *LocalizeManager::Instance();
        hearth::ModalLayer* modal = hearth::ModalLayer::Topmost();
        std::vector<Label*> front;
        for (Label* label : hearth::World::Get().FindObjectsOfType<Label>()) {
            if (!IsShown(*label)) continue;
            const std::string at = where + " " + language + ": " + Path(label->GetSceneObject()) + " \"" + label->Text() + "\"";
            if (label->BrokeWord()) problems.push_back(at + " breaks inside a word");
            if (label->TextOverflows()) problems.push_back(at + " overflows its box");
            const Box text = TextBox(*label);
            if (text.min.x < -1 || text.min.y < -1 || text.max.x > static_cast<float>(w) + 1 || text.max.y > static_cast<float>(h) + 1)
                problems.push_back(at + " lies off the screen");
            // Inside the panel or control it is drawn on (the nearest shown image above it).
            for (hearth::Transform* t = label->GetTransform()->GetParent(); t; t = t->GetParent()) {
                auto* back = t->GetSceneObject()->GetComponent<hearth::Image>();
                if (!back || !back->IsActiveAndEnabled() || back->GetColor().a <= 0.01f) continue;
                const Box panel = ScreenBox(*back->GetRectTransform());
                if (text.min.x < panel.min.x - 1 || text.max.x > panel.max.x + 1 || text.min.y < panel.min.y - 1 || text.max.y > panel.max.y + 1)
                    problems.push_back(at + " spills out of " + Path(back->GetSceneObject()));
                break;
            }
            // Through the tables: an English text with a translation is a text left untranslated;
            // an English text that is no key has no translation to go through.
            std::string plain = label->Text();
            const std::string* key = KeyOf(plain);
            if (language == "English") {
                const bool words = std::regex_search(plain, std::regex("[A-Za-z]{2,}"));
                if (words && !key && !IsLanguageName(plain)) problems.push_back(at + " is not in the translation tables");
            } else if (key && !IsLanguageName(plain)) {
                const std::string* translated = m.Find(language, *key);
                if (translated && *translated != *key && plain.find(*translated) == std::string::npos &&
                    Upper(plain).find(Upper(*translated)) == std::string::npos && !std::regex_match(plain, PatternOf(*translated)))
                    problems.push_back(at + " stays English");
            }
            if (!modal || modal->Owns(label->GetSceneObject())) front.push_back(label);
        }
        // The labels in front do not cover each other (a caption and the control it names are
        // one object; nested labels are allowed to share their parent's place).
        for (size_t i = 0; i < front.size(); ++i)
            for (size_t j = i + 1; j < front.size(); ++j) {
                hearth::Transform* a = front[i]->GetTransform();
                hearth::Transform* b = front[j]->GetTransform();
                if (a->IsChildOf(b) || b->IsChildOf(a)) continue;
                if (TextBox(*front[i]).Overlaps(TextBox(*front[j]), 1.0f))
                    problems.push_back(where + " " + language + ": \"" + front[i]->Text() + "\" (" + Path(front[i]->GetSceneObject()) +
                                       ") covers \"" + front[j]->Text() + "\" (" + Path(front[j]->GetSceneObject()) + ")");
            }
        // Every panel and control of the screen in front lies on the screen, and none is drawn
        // over a label in front of it that is not its own (the coins over the progress).
        hearth::UiSystem& ui = hearth::UiSystem::Get();
        for (hearth::Image* image : hearth::World::Get().FindObjectsOfType<hearth::Image>()) {
            if (!image->IsActiveAndEnabled() || image->GetColor().a <= 0.01f) continue;
            if (modal && !modal->Owns(image->GetSceneObject())) continue;
            auto* rt = image->GetRectTransform();
            auto* canvas = image->GetSceneObject()->GetComponentInParent<hearth::Canvas>();
            if (!rt || !canvas || canvas->RootCanvas()->RenderMode() == hearth::CanvasRenderMode::WorldSpace) continue;
            const Box b = ScreenBox(*rt);
            if (b.min.x < -1 || b.min.y < -1 || b.max.x > static_cast<float>(w) + 1 || b.max.y > static_cast<float>(h) + 1)
                problems.push_back(where + " " + language + ": " + Path(image->GetSceneObject()) + " lies off the screen");
            const bool fullScreen = b.max.x - b.min.x >= static_cast<float>(w) - 2 && b.max.y - b.min.y >= static_cast<float>(h) - 2;
            if (fullScreen) continue;  // a veil or a backdrop: under everything of its layer
            for (Label* label : front) {
                hearth::Transform* lt = label->GetTransform();
                if (lt->IsChildOf(image->GetTransform()) || !ui.DrawsOver(*image->GetSceneObject(), *label->GetSceneObject())) continue;
                if (image->GetTransform()->IsChildOf(lt)) continue;
                if (b.Overlaps(TextBox(*label), 2.0f))
                    problems.push_back(where + " " + language + ": " + Path(image->GetSceneObject()) + " covers \"" + label->Text() +
                                       "\" (" + Path(label->GetSceneObject()) + ")");
            }
        }
    }

    LevelManager* levels = nullptr;
    std::vector<std::string> keys;
};

TEST_F(EveryScreen, EveryScreenFitsAndSpeaksEveryLanguageAtEverySize) {
    Launch(SIZES[0], false);
    std::vector<std::string> problems;
    for (const Size& size : SIZES) {
        Resize(size);
        for (const std::string& language : LocalizeManager::Instance()->Languages()) {
            LocalizeManager::Instance()->SetLanguage(language);
            for (const Screen& screen : Screens()) {
                CloseEverything();
                ASSERT_TRUE(screen.open(*this)) << screen.name;
                StepFrames(30);  // panels fade and scale in
                Check(std::string(screen.name) + " " + size.Name(), language, problems);
            }
        }
    }
    CloseEverything();
    std::set<std::string> unique(problems.begin(), problems.end());
    std::string report;
    for (const std::string& p : unique) report += p + "\n";
    EXPECT_TRUE(unique.empty()) << unique.size() << " problems:\n" << report;
}

TEST_F(EveryScreen, EveryScreenPictures) {
    const char* dir = std::getenv("CHIMNEY_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "set CHIMNEY_SCREENSHOT_DIR to write the pictures";
    const char* only = std::getenv("CHIMNEY_PICTURE_SIZE");          // e.g. 1080x1920: that size alone
    const char* chosen = std::getenv("CHIMNEY_PICTURE_LANGUAGES");   // "all", or names with commas
    for (const Size& size : SIZES) {
        if (only && size.Name() != only) continue;
        SCOPED_TRACE(size.Name());
        Launch(size, true);
        std::vector<std::string> languages = {"English", "French", "Russian", "Japanese"};
        if (chosen && std::string(chosen) == "all") {
            languages = LocalizeManager::Instance()->Languages();
        } else if (chosen) {
            languages.clear();
            std::stringstream names(chosen);
            for (std::string name; std::getline(names, name, ',');) languages.push_back(name);
        }
        for (const std::string& language : languages) {
            LocalizeManager::Instance()->SetLanguage(language);
            for (const Screen& screen : Screens()) {
                CloseEverything();
                ASSERT_TRUE(screen.open(*this)) << screen.name;
                StepFrames(30);
                bool done = false;
                hearth::RenderSystem::Get().CaptureScreenshot(
                    std::string(dir) + "/" + screen.name + "_" + size.Name() + "_" + language.substr(0, 2) + ".png",
                    [&](bool ok) { done = ok; });
                Step();
                EXPECT_TRUE(done) << screen.name;
            }
        }
        CloseEverything();
        Restart();
    }
}

}  // namespace
