#pragma once
// The leaderboard and the cloud sync on the game's screens: a "Leaderboard" button on the home
// screen with the player's rank under it (opening the leaderboard screen, signing in first
// when needed), a "Sync" button beside it (the manual cloud sync), and the leaderboard screen
// itself, which the game draws: the top scores and the player's own rank.
//
// Buttons: "RankButton", "SyncButton" (home), "LeaderboardCloseButton" (leaderboard screen);
// the screen's device-link buttons are DeviceLinkScreens'.
#include <string>
#include <vector>

#include "app/DeviceLinkScreens.h"
#include "app/GameScreens.h"
#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "platform/gameservices/GameServices.h"

namespace chimney::app {

// The leaderboard screen: loads the board each time it opens and lists up to ROWS entries,
// the player's own highlighted, with the player's rank at the foot. While a best score sent
// with its proof waits for the server, the foot says it is being verified; once the server
// ranks it the board is loaded again and the rank shown; a rejected one says it could not be
// verified.
class LeaderboardScreen final : public hearth::Behaviour {
    HEARTH_COMPONENT(LeaderboardScreen)
public:
    static constexpr int ROWS = 8;
    struct Row {
        hearth::Ref<hearth::Label> rank, name, score;
    };
    std::vector<Row> _rows;
    hearth::Ref<hearth::Label> _status;
    hearth::Ref<hearth::Label> _ownRank;
    hearth::Ref<DeviceLinkBox> _link;   // linking another installation (DeviceLinkScreens)

    void Open();
    void Close();
    // Fills the list (none: the board could not be loaded).
    void Show(const std::optional<std::vector<LeaderboardScore>>& scores);
    bool IsLoading() const { return _loading; }
    // The foot's text for the player's rank and the last proof sent (a pure function, so the
    // wording is tested without a server).
    static std::string OwnLine(std::int32_t ownRank, const RunProof& proof);

protected:
    void OnUpdate() override;

private:
    bool _loading = false;
    RunProofStatus _shownProof = RunProofStatus::None;
    std::int32_t _ownRankShown = 0;
};

struct SignInScreens {
    hearth::Button* rank = nullptr;
    hearth::Button* sync = nullptr;
    LeaderboardScreen* leaderboard = nullptr;
};

// Call once after BuildGameScreens (and AttachPlayerServices, whose column it continues);
// installs the leaderboard screen as the game service's own.
SignInScreens AttachSignIn(GameScreens& screens);

// The manual sync's question and wait through the game's popups. Call in the start scene.
void InstallSignInPopups();

}  // namespace chimney::app
