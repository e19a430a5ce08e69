#pragma once
// The leaderboard manager: signs the player in to the game service without asking as soon as
// the internet is reachable, then every minute loads the board, keeps the player's own score
// and rank in SocialUserData and reports the local best score when it beats the board's.
//
// Rank button: opens the leaderboard screen, signing the player in first when needed.
// Rank text: the player's rank, or a placeholder while there is none.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "platform/gameservices/GameServices.h"


namespace chimney {

class UserData;
class SocialUserData;

// The leaderboard identifiers (scene data).
struct SocialData {
    std::string LeaderBoardID;         // iOS
    std::string LeaderBoardIDAndroid;  // the game service's id (also served to the desktop)
    // The iOS id on iOS; the game service's id on Android and on the desktop, whose plugin
    // talks to the same service; empty elsewhere.
    std::string GetPlatformLeaderBoardID() const;
};

class SocialManager final : public MonoSingleton<SocialManager> {
    HEARTH_COMPONENT(SocialManager)
public:
    static constexpr float AUTO_SYNC_INTERVAL = 60.0f;
    static constexpr std::string_view DEFAULT_LEADERBOARD_ID = "chimney_drop_best_score";
    static inline hearth::StaticEvent<> OnInitialized;

    using ScoresCallback = std::function<void(std::optional<std::vector<LeaderboardScore>>)>;

    SocialManager();

    std::int64_t Score() const;
    std::int32_t Rank() const;
    bool IsSignedIn() const;
    bool IsInitializing() const { return _isInitializing; }

    void ForceInit();
    void LoadScores(ScoresCallback callback);
    void ReportScore(std::int64_t score, std::function<void(bool)> callback);
    bool ShowLeaderboardUI();

    void SetData(std::shared_ptr<SocialData> data) { _data = std::move(data); }
    const std::shared_ptr<SocialData>& Data() const { return _data; }

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_data", _data);
    }

protected:
    void InitCore() override;

private:
    hearth::Routine Initialize(bool force);
    void ProcessAuthentication(bool success);
    hearth::Routine AutoSync();
    void HandleScoresLoaded(std::optional<std::vector<LeaderboardScore>> scores);
    std::string BoardId() const;

    std::shared_ptr<SocialData> _data;
    UserData* _userData = nullptr;
    SocialUserData* _socialUserData = nullptr;
    bool _isInitializing = false;
    bool _isSyncRunning = false;
    bool _waiting = false;
};

// Opens the leaderboard screen; when not signed in, signs in first and opens it after.
class SocialRankButton final : public hearth::Behaviour {
    HEARTH_COMPONENT(SocialRankButton)
public:
    bool IsPending() const { return _pending; }
    void HandleButtonClick();
    void HandleInitialized();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    hearth::Ref<hearth::Button> _button;
    bool _pending = false;
};

// The player's rank on a label: `_default` while the rank is 0 or less, else `_format` with
// {0} the rank.
class SocialRankText final : public hearth::Behaviour {
    HEARTH_COMPONENT(SocialRankText)
public:
    std::string _default = "Loading";
    std::string _format = "{0}";
    void DeclareFields(hearth::FieldList& f) override { f("_default", _default)("_format", _format); }

    void HandleRankChanged(std::int32_t rank) { Show(rank); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void Show(std::int32_t rank);
    hearth::Ref<hearth::Label> _text;
    SocialUserData* _socialUserData = nullptr;
};

}  // namespace chimney
