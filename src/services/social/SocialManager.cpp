/*
 * Keeps the local records and an online leaderboard in step, and feeds the rank button and rank
 * label. InitCore starts a sign-in that waits for the network; its answer goes to
 * ProcessAuthentication, which starts the sync loop once and raises OnInitialized. Each round of
 * the loop loads the scores, stores the player's own entry and may report a better local score,
 * with _waiting holding the loop until the service has answered. The button listens to
 * OnInitialized, the label to the rank record.
 */
#include "services/social/SocialManager.h"

#include "engine/Application.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"

namespace chimney {

std::string SocialData::GetPlatformLeaderBoardID() const {
    switch (hearth::Application::GetPlatform()) {
        case hearth::RuntimePlatform::IOS: return LeaderBoardID;
        case hearth::RuntimePlatform::Android:
        case hearth::RuntimePlatform::Desktop: return LeaderBoardIDAndroid;
    }
    return {};
}

SocialManager::SocialManager() {
    _data = std::make_shared<SocialData>();
    // Only the Android and desktop id gets a default; the iOS id stays empty until other data is
    // set.
    _data->LeaderBoardIDAndroid = std::string(DEFAULT_LEADERBOARD_ID);
}

void SocialManager::InitCore() {
    if (UserDataManager* records = UserDataManager::Instance()) {
        _userData = records->GetData<UserData>();
        _socialUserData = records->GetData<SocialUserData>();
    }
    // Sign-in goes ahead without the records, so the leaderboard screen can still be opened; later
    // uses test both pointers for null.
    if (!_userData || !_socialUserData) hearth::Log::Error("SocialManager: the player's records are missing; no leaderboard sync");
    GameServices::Get().Activate();
    StartRoutine(Initialize(false));
}

std::int64_t SocialManager::Score() const { return _socialUserData ? _socialUserData->Score() : 0; }
std::int32_t SocialManager::Rank() const { return _socialUserData ? _socialUserData->Rank() : 0; }
bool SocialManager::IsSignedIn() const { return GameServices::Get().IsAuthenticated(); }

std::string SocialManager::BoardId() const { return _data ? _data->GetPlatformLeaderBoardID() : std::string(); }

void SocialManager::ForceInit() {
    // A sign-in already under way is left to finish, so repeated presses do not start a second
    // one.
    if (IsSignedIn() || _isInitializing) return;
    StartRoutine(Initialize(true));
}

hearth::Routine SocialManager::Initialize(bool force) {
    // Stays set through the wait for the network and until the service answers;
    // ProcessAuthentication clears it.
    _isInitializing = true;
    while (hearth::Application::InternetReachability() == hearth::NetworkReachability::NotReachable)
        co_await hearth::NextFrame();
    // The answer can come after this manager is gone, so the callbacks keep a Ref and test it
    // instead of capturing `this`.
    hearth::Ref<SocialManager> self(this);
    if (force) {
        GameServices::Get().ManuallyAuthenticate([self](SignInStatus status) {
            if (SocialManager* manager = self.Get()) manager->ProcessAuthentication(status == SignInStatus::Success);
        });
    } else {
        GameServices::Get().Authenticate([self](bool success) {
            if (SocialManager* manager = self.Get()) manager->ProcessAuthentication(success);
        });
    }
}

void SocialManager::ProcessAuthentication(bool success) {
    // Cleared on failure too, or ForceInit would refuse every later attempt.
    _isInitializing = false;
    if (!success) return;
    // One board sync for the manager's life, however often the player signs in again.
    if (!_isSyncRunning) {
        _isSyncRunning = true;
        StartRoutine(AutoSync());
    }
    OnInitialized.Raise();
}

hearth::Routine SocialManager::AutoSync() {
    while (true) {
        // Must be set before LoadScores, which answers within the call when the player is signed
        // out. Set afterwards, it would overwrite that answer's reset and the loop would wait
        // forever.
        _waiting = true;
        hearth::Ref<SocialManager> self(this);
        LoadScores([self](std::optional<std::vector<LeaderboardScore>> scores) {
            if (SocialManager* manager = self.Get()) manager->HandleScoresLoaded(std::move(scores));
        });
        while (_waiting) co_await hearth::NextFrame();
        // The pause starts after the answer, so a round that takes 3 seconds puts the next one
        // about 63 seconds after its own start.
        co_await hearth::WaitSeconds(AUTO_SYNC_INTERVAL);
    }
}

// Every path through here must end with _waiting cleared, at once or in the report's callback, or
// the sync loop stalls. A failed load, or one without the player's entry, leaves the stored score
// and rank as they were.
void SocialManager::HandleScoresLoaded(std::optional<std::vector<LeaderboardScore>> scores) {
    if (scores && _socialUserData) {
        const std::string me = GameServices::Get().LocalUserId();
        for (const LeaderboardScore& entry : *scores) {
            // An empty local id matches nothing, so an entry with an empty id is not taken for the
            // player's.
            if (!me.empty() && entry.UserId == me) {
                _socialUserData->SetScore(entry.Value);
                _socialUserData->SetRank(entry.Rank);
                break;
            }
        }
    }
    // With 900 stored and a local best of 1200, 1200 is reported; equal scores report nothing. The
    // stored score is not changed here, so a failed report is tried again in the next round.
    if (_userData && _socialUserData && _socialUserData->Score() < _userData->BestScore()) {
        hearth::Ref<SocialManager> self(this);
        ReportScore(_userData->BestScore(), [self](bool) {
            if (SocialManager* manager = self.Get()) manager->_waiting = false;
        });
    } else {
        _waiting = false;
    }
}

void SocialManager::LoadScores(ScoresCallback callback) {
    if (!IsSignedIn()) {
        // Answers before returning, so callers must be ready for the callback inside their own
        // call.
        if (callback) callback(std::nullopt);
        return;
    }
    GameServices::Get().LoadScores(BoardId(), std::move(callback));
}

void SocialManager::ReportScore(std::int64_t score, std::function<void(bool)> callback) {
    if (!IsSignedIn()) {
        if (callback) callback(false);
        return;
    }
    GameServices::Get().ReportScore(score, BoardId(), [callback = std::move(callback)](bool success) {
        if (callback) callback(success);
    });
}

bool SocialManager::ShowLeaderboardUI() {
    if (!IsSignedIn()) return false;
    GameServices::Get().ShowLeaderboardUI();
    return true;
}

// --- Rank button ---

void SocialRankButton::OnCreated() {
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning("SocialRankButton: no Button on " + GetSceneObject()->GetName());
}

void SocialRankButton::OnEnabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &SocialRankButton::HandleButtonClick);
    // The event is static, so the button can subscribe before any manager exists.
    SocialManager::OnInitialized.Add(this, &SocialRankButton::HandleInitialized);
}

void SocialRankButton::OnDisabled() {
    // A press still waiting for sign-in is dropped, so the leaderboard does not open unasked once
    // the button is enabled again.
    _pending = false;
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &SocialRankButton::HandleButtonClick);
    SocialManager::OnInitialized.Remove(this, &SocialRankButton::HandleInitialized);
}

void SocialRankButton::HandleButtonClick() {
    SocialManager* manager = SocialManager::Instance();
    if (!manager) return;
    if (!manager->ShowLeaderboardUI()) {
        // Set before ForceInit so that a quick answer finds it. If ForceInit does nothing because
        // a sign-in is already running, that one's success serves this press.
        _pending = true;
        manager->ForceInit();
    }
}

void SocialRankButton::HandleInitialized() {
    // The sign-in at start-up raises the same event; without this test it would open the
    // leaderboard with no press.
    if (!_pending) return;
    _pending = false;
    if (SocialManager* manager = SocialManager::Instance()) manager->ShowLeaderboardUI();
}

// --- Rank text ---

void SocialRankText::OnCreated() {
    _text = hearth::Ref<hearth::Label>(GetComponent<hearth::Label>());
    if (!_text) hearth::Log::Warning("SocialRankText: no Label on " + GetSceneObject()->GetName());
    if (UserDataManager* records = UserDataManager::Instance()) _socialUserData = records->GetData<SocialUserData>();
}

void SocialRankText::OnEnabled() {
    if (!_socialUserData) return;
    // The event reports only later changes, so the current rank is shown first.
    Show(_socialUserData->Rank());
    _socialUserData->OnRankChanged.Add(this, &SocialRankText::HandleRankChanged);
}

void SocialRankText::OnDisabled() {
    if (_socialUserData) _socialUserData->OnRankChanged.Remove(this, &SocialRankText::HandleRankChanged);
}

void SocialRankText::Show(std::int32_t rank) {
    hearth::Label* label = _text.Get();
    if (!label) return;
    // With the format "#{0}", rank 7 shows as "#7", while rank 0 shows the placeholder.
    label->SetText(rank <= 0 ? _default : hearth::Format(_format, rank));
}

}  // namespace chimney
