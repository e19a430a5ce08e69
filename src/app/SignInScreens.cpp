#include "app/SignInScreens.h"

#include "app/ServicesScreens.h"
#include "services/LocalizeManager.h"

#include "engine/Dispatcher.h"
#include "engine/Format.h"
#include "engine/ui/ModalLayer.h"
#include "engine/ui/Reflow.h"
#include "engine/ui/UiSystem.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "platform/ui/Widgets.h"
#include "services/Popups.h"
#include "services/social/SocialManager.h"

namespace chimney::app {

using hearth::Button;
using hearth::Label;
using hearth::Ref;
using hearth::SceneObject;
using hearth::TextAnchor;
using hearth::Vector2;

namespace {
// The screen's texts in the player's language (as they stand without a translation).
std::string Tr(const std::string& text) { return LocalizeManager::Translate(text); }
}  // namespace

void LeaderboardScreen::Open() {
    GetSceneObject()->SetActive(true);
    _loading = true;
    if (Label* status = _status.Get()) status->SetText(Tr("Loading"));
    for (Row& row : _rows)
        for (auto* label : {row.rank.Get(), row.name.Get(), row.score.Get()})
            if (label) label->SetText("");
    SocialManager* social = SocialManager::Instance();
    if (!social) {
        Show(std::nullopt);
        return;
    }
    Ref<LeaderboardScreen> self(this);
    social->LoadScores([self](std::optional<std::vector<LeaderboardScore>> scores) {
        if (LeaderboardScreen* screen = self.Get()) screen->Show(scores);
    });
}

void LeaderboardScreen::Close() {
    if (DeviceLinkBox* link = _link.Get()) link->Hide();
    GetSceneObject()->SetActive(false);
}

void LeaderboardScreen::Show(const std::optional<std::vector<LeaderboardScore>>& scores) {
    _loading = false;
    const std::string me = GameServices::Get().LocalUserId();
    if (Label* status = _status.Get())
        status->SetText(!scores ? Tr("The leaderboard could not be loaded") : scores->empty() ? Tr("No scores yet") : "");
    std::int32_t ownRank = 0;
    for (size_t i = 0; i < _rows.size(); ++i) {
        Row& row = _rows[i];
        const bool filled = scores && i < scores->size();
        const LeaderboardScore* entry = filled ? &(*scores)[i] : nullptr;
        const bool mine = entry && !me.empty() && entry->UserId == me;
        const hearth::Color colour = mine ? ui::look::WARM : ui::look::SNOW;
        if (Label* l = row.rank.Get()) {
            l->SetText(entry ? std::to_string(entry->Rank) : "");
            l->SetColor(colour);
        }
        if (Label* l = row.name.Get()) {
            l->SetText(entry ? (mine ? Tr("You") : hearth::Format(Tr("Player {0}"), entry->UserId)) : "");
            l->SetColor(colour);
        }
        if (Label* l = row.score.Get()) {
            l->SetText(entry ? std::to_string(entry->Value) : "");
            l->SetColor(colour);
        }
    }
    if (scores)
        for (const LeaderboardScore& entry : *scores)
            if (!me.empty() && entry.UserId == me) ownRank = entry.Rank;
    _ownRankShown = ownRank;
    const RunProof proof = GameServices::Get().LastRunProof();
    _shownProof = proof.Status;
    if (Label* own = _ownRank.Get()) {
        own->SetText(OwnLine(ownRank, proof));
        own->SetColor(proof.Status == RunProofStatus::Rejected ? ui::look::WARM : ui::look::SNOW);
    }
}

std::string LeaderboardScreen::OwnLine(std::int32_t ownRank, const RunProof& proof) {
    switch (proof.Status) {
        case RunProofStatus::Verifying:
            return hearth::Format(Tr("Your best score {0}: verifying…"), static_cast<long long>(proof.Score));
        case RunProofStatus::Rejected:
            return hearth::Format(Tr("Your score {0} could not be verified"), static_cast<long long>(proof.Score));
        case RunProofStatus::Verified:
            if (ownRank <= 0 && proof.Rank > 0) ownRank = proof.Rank;
            break;
        case RunProofStatus::None:
        case RunProofStatus::Failed: break;
    }
    return ownRank > 0 ? hearth::Format(Tr("Your rank: {0}"), ownRank) : Tr("Your rank: none yet");
}

void LeaderboardScreen::OnUpdate() {
    if (_loading) return;
    const RunProof proof = GameServices::Get().LastRunProof();
    if (proof.Status == _shownProof) return;
    // A score just ranked: the board is loaded again to show it among the others.
    if (proof.Status == RunProofStatus::Verified) {
        Open();
        return;
    }
    _shownProof = proof.Status;
    if (Label* own = _ownRank.Get()) {
        own->SetText(OwnLine(_ownRankShown, proof));
        own->SetColor(proof.Status == RunProofStatus::Rejected ? ui::look::WARM : ui::look::SNOW);
    }
}

namespace {

// On the sync question's popup: a popup that goes away unanswered (closed with its canvas, a
// scene change) counts as "No", so the sync does not stay under way for ever. The check runs
// at the end of the frame, after an answer given while the popup was being destroyed.
class SyncQuestionGuard final : public hearth::Component {
    HEARTH_COMPONENT(SyncQuestionGuard)
public:
    // Shared with the popup's two answer callbacks, so the guard and the buttons see the same
    // flag.
    std::shared_ptr<bool> answered;
    std::function<void()> onGone;

protected:
    void OnDestroyed() override {
        // Nothing to do once an answer was given, or when the guard is destroyed before its fields
        // were filled in.
        if (!answered || *answered || !onGone) return;
        // The flag and the callback are captured by value because the guard itself no longer
        // exists when the posted function runs.
        hearth::Dispatcher::Post([flag = answered, gone = std::move(onGone)] {
            if (*flag) return;
            *flag = true;
            gone();
        });
    }
};

LeaderboardScreen* BuildLeaderboardPanel(SceneObject* canvas) {
    SceneObject* root = hearth::CreateUiObject("LeaderboardPanel", canvas);
    ui::Fill(root);
    ui::MakeVeil(root);
    hearth::Image* box = ui::MakePanel(root, "Panel");
    ui::Place(box->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {720, 640});
    hearth::Reflow::Add(*box->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {680, 640}, {0.5f, 0.5f}});
    SceneObject* panel = box->GetSceneObject();
    auto* screen = root->AddComponent<LeaderboardScreen>();

    Label* title = ui::MakeText(panel, "Title", "Leaderboard", ui::look::TITLE, TextAnchor::MiddleCenter, true);
    ui::Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, -50}, {-40, 70});
    title->SetColor(ui::look::WARM);

    const float top = -120, step = 46;
    for (int i = 0; i < LeaderboardScreen::ROWS; ++i) {
        const float y = top - step * static_cast<float>(i);
        LeaderboardScreen::Row row;
        Label* rank = ui::MakeText(panel, "Rank", "", ui::look::BODY + 4, TextAnchor::MiddleRight, true);
        ui::Place(rank->GetSceneObject(), {0, 1}, {0, 1}, {60, y}, {90, 40}, {0, 0.5f});
        Label* name = ui::MakeText(panel, "Name", "", ui::look::BODY + 4, TextAnchor::MiddleLeft);
        ui::Place(name->GetSceneObject(), {0, 1}, {0, 1}, {180, y}, {300, 40}, {0, 0.5f});
        Label* score = ui::MakeText(panel, "Score", "", ui::look::BODY + 4, TextAnchor::MiddleRight, true);
        ui::Place(score->GetSceneObject(), {1, 1}, {1, 1}, {-60, y}, {200, 40}, {1, 0.5f});
        row.rank = Ref<Label>(rank);
        row.name = Ref<Label>(name);
        row.score = Ref<Label>(score);
        screen->_rows.push_back(row);
    }
    Label* status = ui::MakeText(panel, "Status", "", ui::look::BODY + 4, TextAnchor::MiddleCenter);
    ui::Place(status->GetSceneObject(), {0, 1}, {1, 1}, {0, -220}, {-40, 40});
    status->SetColor(ui::look::MUTED);
    screen->_status = Ref<Label>(status);
    Label* own = ui::MakeText(panel, "OwnRank", "", ui::look::BUTTON, TextAnchor::MiddleCenter, true);
    ui::Place(own->GetSceneObject(), {0, 0}, {1, 0}, {0, 130}, {-40, 44});
    screen->_ownRank = Ref<Label>(own);

    Button* close = ui::MakeButton(panel, "LeaderboardCloseButton", "Close", ui::ButtonStyle::Secondary);
    ui::Place(close->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {0, 28}, {200, 72}, {0.5f, 0});
    Ref<LeaderboardScreen> self(screen);
    close->OnClick.AddCallable([self] {
        if (LeaderboardScreen* s = self.Get()) s->Close();
    }, close);
    root->AddComponent<hearth::ModalLayer>()->AddCloseButton(close);
    // The link box stands over the title, the rows and the status line (not the own rank).
    std::vector<SceneObject*> covered{title->GetSceneObject(), status->GetSceneObject()};
    for (const LeaderboardScreen::Row& row : screen->_rows)
        for (Label* label : {row.rank.Get(), row.name.Get(), row.score.Get()}) covered.push_back(label->GetSceneObject());
    screen->_link = Ref<DeviceLinkBox>(AttachDeviceLink(
        panel, [self] { if (LeaderboardScreen* s = self.Get()) s->Close(); }, std::move(covered)));
    root->SetActive(false);
    return screen;
}

}  // namespace

SignInScreens AttachSignIn(GameScreens& screens) {
    SignInScreens out;
    if (!screens.homePanel) return out;

    // Home, under the shop and the daily reward: the leaderboard with the rank, and the sync.
    Button* rank = ui::MakeButton(screens.homePanel, "RankButton", "Leaderboard", ui::ButtonStyle::Secondary);
    ui::Place(rank->GetSceneObject(), {1, 1}, {1, 1}, {-130, -370}, {220, 72});
    if (Label* caption = ui::CaptionOf(rank)) caption->SetFontSize(22);
    rank->GetSceneObject()->AddComponent<SocialRankButton>();
    Label* rankText = ui::MakeText(screens.homePanel, "RankText", "", ui::look::BODY, TextAnchor::MiddleCenter);
    ui::Place(rankText->GetSceneObject(), {1, 1}, {1, 1}, {-130, -424}, {220, 30});
    rankText->SetColor(ui::look::MUTED);
    auto* rankLabel = rankText->GetSceneObject()->AddComponent<SocialRankText>();
    rankLabel->_default = "No rank yet";
    rankLabel->_format = "Rank {0}";
    out.rank = rank;

    Button* sync = ui::MakeButton(screens.homePanel, "SyncButton", "Sync", ui::ButtonStyle::Secondary,
                                  paint::MakeIcon(paint::Icon::Retry, 96));
    ui::Place(sync->GetSceneObject(), {1, 1}, {1, 1}, {-130, -482}, {220, 72});
    if (Label* caption = ui::CaptionOf(sync)) caption->SetFontSize(22);
    auto* syncButton = sync->GetSceneObject()->AddComponent<CloudSyncButton>();
    if (hearth::Image* icon = ui::IconOf(sync)) {
        syncButton->_icon = Ref<hearth::Image>(icon);
        syncButton->_onSprite = syncButton->_offSprite = icon->GetSprite();
    }
    out.sync = sync;
    // Portrait: the second row of the grid under the home panel (see AttachPlayerServices).
    hearth::Reflow::Add(*rank->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {-140, 200}, {260, 72}, {0.5f, 0.5f}});
    hearth::Reflow::Add(*rankText->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {-140, 146}, {260, 30}, {0.5f, 0.5f}});
    hearth::Reflow::Add(*sync->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {140, 200}, {260, 72}, {0.5f, 0.5f}});

    SceneObject* canvas = hearth::CreateCanvas("SignInScreens", {1280, 720}, 0.5f, 60);
    out.leaderboard = BuildLeaderboardPanel(canvas);
    // Their texts follow the language like the rest of the screens'.
    LocalizeScreenTexts(*screens.homePanel);
    LocalizeScreenTexts(*canvas);
    Ref<LeaderboardScreen> board(out.leaderboard);
    GameServices::SetLeaderboardScreen([board] {
        if (LeaderboardScreen* s = board.Get()) s->Open();
    });
    return out;
}

void InstallSignInPopups() {
    SyncPopups popups;
    popups.ShowYesNo = [](const std::string& title, const std::string& info, const std::string& left, const std::string& right,
                          std::function<void()> onLeft, std::function<void()> onRight) {
        auto answered = std::make_shared<bool>(false);
        auto once = [answered](std::function<void()> f) {
            return [answered, f = std::move(f)] {
                if (*answered) return;
                *answered = true;
                if (f) f();
            };
        };
        if (PopupYesNo* popup = PopupYesNo::Create()) {
            auto* guard = popup->GetSceneObject()->AddComponent<SyncQuestionGuard>();
            guard->answered = answered;
            guard->onGone = onLeft;
            popup->Init(Tr(title), Tr(info), Tr(left), Tr(right), once(onLeft), once(onRight));
        } else if (onLeft) {
            onLeft();  // no popup can be shown: as if the player had said no
        }
    };
    popups.ShowWait = [] {
        if (PopupWait* wait = PopupWait::Create()) wait->Init();
    };
    popups.CloseWait = [] {
        if (PopupWait* wait = PopupWait::Find()) wait->Close();
    };
    CloudSyncManager::SetPopups(std::move(popups));
}

}  // namespace chimney::app
