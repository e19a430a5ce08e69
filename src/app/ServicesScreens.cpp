#include "app/ServicesScreens.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Reflow.h"
#include "engine/ui/UiSystem.h"
#include "level/LevelManager.h"
#include "level/ui/LevelScreenControls.h"
#include "persistence/ui/UserDataBestScoreText.h"
#include "platform/ui/AdsOverlay.h"
#include "platform/ui/Widgets.h"
#include "services/LocalizeComponents.h"
#include "services/LocalizeManager.h"
#include "services/Popups.h"
#include "services/ServicesLook.h"
#include "services/ServicesPanels.h"
#include "services/ShareManager.h"
#include "services/social/SocialManager.h"

namespace chimney::app {

using namespace hearth;

namespace {

// A button caption that follows the language and stays centred with the button's icon.
class LocalizeButtonCaption final : public LocalizeLabelBase {
    HEARTH_COMPONENT(LocalizeButtonCaption)

public:
    // May be unset; Apply then writes to the label directly, without laying out the icon.
    Ref<Button> _button;
    void DeclareFields(FieldList& f) override {
        LocalizeLabelBase::DeclareFields(f);
        f("_button", _button);
    }

protected:
    void Apply(Label& label, const std::string& text) override {
        if (Button* button = _button.Get())
            ui::SetCaption(button, text);
        else
            label.SetText(text);
    }
};

// The format texts of the level and score controls, set again from their English keys on
// every change of language; each control shows them again by being enabled anew.
class LocalizeFormats final : public Component {
    HEARTH_COMPONENT(LocalizeFormats)

public:
    // One text field of one control. The key is the English text the field held when it was added,
    // kept because the field itself is overwritten by translations.
    struct Entry {
        Ref<Behaviour> target;
        std::function<void(const std::string&)> set;
        std::string key;
    };
    std::vector<Entry> _entries;

    void Add(Behaviour* target, std::string* field) {
        const std::string key = *field;
        if (key.empty()) return;
        for (const Entry& e : _entries)
            if (e.target.Get() == target && e.key == key) return;  // taken already
        Ref<Behaviour> ref(target);
        _entries.push_back({ref, [ref, field](const std::string& text) {
                                if (ref) *field = text;
                            },
                            key});
    }
    void Localize() {
        LocalizeManager* manager = LocalizeManager::Instance();
        if (!manager) return;
        std::vector<Behaviour*> touched;
        for (const Entry& e : _entries) {
            if (!e.target) continue;
            e.set(manager->HasTranslation(e.key) ? manager->Localize(e.key) : e.key);
            if (std::find(touched.begin(), touched.end(), e.target.Get()) == touched.end()) touched.push_back(e.target.Get());
        }
        for (Behaviour* b : touched) {
            Ref<Behaviour> alive(b);
            if (!alive || !b->IsActiveAndEnabled()) continue;
            b->SetEnabled(false);
            if (alive) b->SetEnabled(true);
        }
    }

protected:
    void OnEnabled() override {
        // Catches up with a language change made while this component was disabled and not
        // subscribed.
        Localize();
        LocalizeManager::OnChanged.Add(this, &LocalizeFormats::Localize);
    }
    void OnDisabled() override { LocalizeManager::OnChanged.Remove(this, &LocalizeFormats::Localize); }
};

// Keeps the share text's level number current.
class ShareLevelArgument final : public Component {
    HEARTH_COMPONENT(ShareLevelArgument)

public:
    Ref<ShareScreenShotButton> _button;

protected:
    // The number is refreshed on enabling, not when the level changes, so it is current each time
    // the button's panel is shown. At level 12 the argument becomes "12".
    void OnEnabled() override {
        if (ShareScreenShotButton* b = _button.Get())
            if (LevelManager::HasInstance(false)) b->_textArgument = std::to_string(LevelManager::Instance()->ProgressLevel());
    }
};

// Looks at direct children only and returns the first match. A null parent gives null, so callers
// can pass a panel that was never built and simply skip that part.
SceneObject* ChildNamed(SceneObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (Transform* child : parent->GetTransform()->Children())
        if (child->GetSceneObject()->GetName() == name) return child->GetSceneObject();
    return nullptr;
}

}  // namespace

void LocalizeScreenTexts(SceneObject& canvas) {
    LocalizeManager* manager = LocalizeManager::Instance();
    if (!manager) return;
    // Buttons first: their captions re-centre with their icons.
    for (Button* button : canvas.GetComponentsInChildren<Button>(true)) {
        Label* caption = ui::CaptionOf(button);
        if (!caption || caption->GetComponent<LocalizeLabelBase>() || !manager->Find("English", caption->Text())) continue;
        auto* localize = caption->GetSceneObject()->AddComponent<LocalizeButtonCaption>();
        localize->_text = Ref<Label>(caption);
        localize->_button = Ref<Button>(button);
        localize->SetKey(caption->Text());
    }
    LocalizeLabelsBelow(canvas);
    auto* formats = canvas.GetComponent<LocalizeFormats>() ? canvas.GetComponent<LocalizeFormats>() : canvas.AddComponent<LocalizeFormats>();
    for (auto* c : canvas.GetComponentsInChildren<LevelProgressBar>(true)) formats->Add(c, &c->_levelFormat);
    for (auto* c : canvas.GetComponentsInChildren<LevelProgressScoreText>(true)) {
        formats->Add(c, &c->_default);
        formats->Add(c, &c->_format);
    }
    for (auto* c : canvas.GetComponentsInChildren<UserDataBestScoreText>(true)) {
        formats->Add(c, &c->_default);
        formats->Add(c, &c->_format);
    }
    for (auto* c : canvas.GetComponentsInChildren<SocialRankText>(true)) {
        formats->Add(c, &c->_default);
        formats->Add(c, &c->_format);
    }
    formats->Localize();
}

ServicesScreens AttachPlayerServices(GameScreens& screens) {
    ServicesScreens out;
    if (!screens.homePanel) return out;
    // The test network's drawn video and consent form speak the player's language too (their
    // status line changes every second: translated quietly).
    DesktopAdsOverlay::SetTextFilter([](const std::string& text) { return std::string(LocalizeManager::TranslateQuietly(text)); });
    SceneObject* canvas = screens.homePanel->GetTransform()->GetParent()->GetSceneObject();

    // Settings: a language row under the switches (the panel grows by one row).
    if (SceneObject* panel = ChildNamed(screens.settingsPanel, "Panel")) {
        RectTransform* rt = panel->GetComponent<RectTransform>();
        rt->SetSizeDelta(rt->SizeDelta() + Vector2(0, 90));
        SceneObject* row = CreateUiObject("LanguageRow", panel);
        ui::Place(row, {0.5f, 1}, {0.5f, 1}, {0, -364}, {460, 72});
        Image* icon = ui::MakeImage(row, "Icon", paint::MakeIcon(paint::Icon::Gear, 96), ui::look::SNOW);
        ui::Place(icon->GetSceneObject(), {0, 0.5f}, {0, 0.5f}, {24, 0}, {44, 44});
        icon->SetRaycastTarget(false);
        Label* label = ui::MakeText(row, "Label", "Language", ui::look::BUTTON, TextAnchor::MiddleLeft, true);
        // The name keeps clear of the choice on its right (and shrinks when it must).
        ui::Place(label->GetSceneObject(), {0, 0}, {1, 1}, {70, 0}, {-70 - 240 - 12, 0}, {0, 0.5f});
        Dropdown* dropdown = look::MakeDropdown(row, "LanguageDropdown", {240, 56}, 7, true);
        ui::Place(dropdown->GetSceneObject(), {1, 0.5f}, {1, 0.5f}, {0, 0}, {240, 56}, {1, 0.5f});
        dropdown->GetSceneObject()->AddComponent<LanguageDropdown>();
        out.language = dropdown;
    }

    // Complete: share the win.
    if (SceneObject* panel = ChildNamed(screens.completePanel, "Panel")) {
        // Beside the home button, which makes room for it.
        if (SceneObject* home = ChildNamed(panel, "HomeButton")) {
            RectTransform* rt = home->GetComponent<RectTransform>();
            rt->SetSizeDelta({200, 76});
            rt->SetAnchoredPosition({-110, 32});
        }
        Button* share = ui::MakeButton(panel, "ShareButton", "Share", ui::ButtonStyle::Secondary);
        ui::Place(share->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {110, 32}, {200, 76}, {0.5f, 0});
        auto* shareButton = share->GetSceneObject()->AddComponent<ShareScreenShotButton>();
        shareButton->_subject = "Share your win";
        shareButton->_title = "Share your win";
        shareButton->_text = "I delivered every gift of level {0} in Chimney Drop!";
        share->GetSceneObject()->AddComponent<ShareLevelArgument>()->_button = Ref<ShareScreenShotButton>(shareButton);
        out.share = share;
    }

    // The services' own screens over the game's, and the popups over everything.
    SceneObject* servicesCanvas = CreateCanvas("ServicesScreens", {1280, 720}, 0.5f, 50);
    out.dailyReward = BuildDailyRewardPanel(servicesCanvas);
    out.shop = BuildShopPanel(servicesCanvas);
    servicesCanvas->AddComponent<DailyRewardOpener>()->_screen = Ref<DailyRewardScreen>(out.dailyReward);
    out.popups = PopupManager::HasInstance(false) ? PopupManager::Instance() : BuildPopupManager(100);

    // Home: coins, the shop and the daily reward at the top right.
    // A column down the right edge, under the score (which the home screen shows after a level).
    CoinCounter* coins = MakeCoinCounter(screens.homePanel);
    ui::Place(coins->GetSceneObject(), {1, 1}, {1, 1}, {-130, -132}, {220, 56});
    Button* shop = ui::MakeButton(screens.homePanel, "ShopButton", "Shop", ui::ButtonStyle::Secondary);
    ui::Place(shop->GetSceneObject(), {1, 1}, {1, 1}, {-130, -206}, {220, 72});
    Ref<ShopScreen> shopRef(out.shop);
    shop->OnClick.AddCallable([shopRef] {
        if (ShopScreen* s = shopRef.Get()) s->Open();
    }, shop);
    Button* reward = ui::MakeButton(screens.homePanel, "DailyRewardButton", "Daily reward", ui::ButtonStyle::Secondary);
    ui::Place(reward->GetSceneObject(), {1, 1}, {1, 1}, {-130, -288}, {220, 72});
    if (Label* caption = ui::CaptionOf(reward)) caption->SetFontSize(22);
    // Portrait: the coins top left (the score keeps the top right, the progress bar moves
    // under both); the buttons make a grid of two columns under the home panel.
    Reflow::Add(*coins->GetSceneObject(), {{0, 1}, {0, 1}, {150, -46}, {260, 56}, {0.5f, 0.5f}});
    Reflow::Add(*shop->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {-140, 300}, {260, 72}, {0.5f, 0.5f}});
    Reflow::Add(*reward->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {140, 300}, {260, 72}, {0.5f, 0.5f}});
    Ref<DailyRewardScreen> rewardRef(out.dailyReward);
    reward->OnClick.AddCallable([rewardRef] {
        if (DailyRewardScreen* s = rewardRef.Get()) s->Open();
    }, reward);

    LocalizeScreenTexts(*canvas);
    return out;
}

}  // namespace chimney::app
