#pragma once
// The game-services plugin as the game calls it: sign-in (standard and manual), the local
// player's id, leaderboard score load and report, the leaderboard screen, and saved games
// (open with automatic conflict resolution, commit an update, read the data).
//
// Every completion runs exactly once, on the main thread, never inside the call that asked
// for it unless the plugin can answer without the service (a fake may answer at once).
//
// GameServices::Get() is this process's plugin: the desktop client unless a test or the
// application installs another with GameServices::Set(). Cleared on world reset.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chimney {

enum class SignInStatus { Success, Canceled, NotAuthenticated, NetworkError, InternalError };

enum class SavedGameRequestStatus { Success, TimeoutError, AuthenticationError, BadInputError, InternalError };

enum class DataSource { ReadNetworkOnly, ReadCacheOrNetwork };
enum class ConflictResolutionStrategy { UseLongestPlaytime };

std::string_view ToString(SignInStatus status);
std::string_view ToString(SavedGameRequestStatus status);

struct LeaderboardScore {
    std::string UserId;
    std::int64_t Value = 0;
    std::int32_t Rank = 0;
};

struct SavedGameMetadata {
    std::string Filename;
    std::int64_t Revision = 0;
    std::int64_t TotalTimePlayedSeconds = 0;
    std::string Description;
    std::int64_t LastModifiedMs = 0;
    std::int64_t DataSize = 0;
    bool IsOpen = false;  // designates an opened saved game
};

struct SavedGameMetadataUpdate {
    std::optional<std::int64_t> PlayedTimeSeconds;
    std::optional<std::string> Description;
    std::optional<std::vector<std::uint8_t>> CoverImagePng;
};

// One player on several installations (the desktop service's own; a platform that links by
// account answers "not supported").
struct DeviceLinkCode {
    std::string Code;              // as shown to the player, XXXX-XXXX
    std::int64_t ExpiresAtMs = 0;  // Unix milliseconds
};
enum class DeviceLinkStatus { Linked, WrongCode, TooManyAttempts, NetworkError, Failed };

// A best score sent with its proof (the run's input recording): a server that verifies runs
// replays it before it ranks the score.
enum class RunProofStatus {
    None,       // nothing sent, or the server ranks scores without proof
    Verifying,  // sent: the server has not decided yet (or waits until it knows this build)
    Verified,   // ranked; Rank is the player's rank then
    Rejected,   // the replay did not end on the score: not ranked
    Failed      // could not be sent (no network, refused)
};
struct RunProof {
    RunProofStatus Status = RunProofStatus::None;
    std::int64_t Score = 0;
    std::int32_t Rank = 0;
};

class IGameServices {
public:
    using SignInCallback = std::function<void(bool success)>;
    using ManualSignInCallback = std::function<void(SignInStatus status)>;
    using ScoresCallback = std::function<void(std::optional<std::vector<LeaderboardScore>> scores)>;
    using ReportCallback = std::function<void(bool success)>;
    using OpenCallback = std::function<void(SavedGameRequestStatus status, const SavedGameMetadata& metadata)>;
    using CommitCallback = OpenCallback;
    using ReadCallback = std::function<void(SavedGameRequestStatus status, std::vector<std::uint8_t> data)>;

    virtual ~IGameServices() = default;

    // Makes the plugin the platform's social provider.
    virtual void Activate() = 0;
    virtual bool IsAuthenticated() const = 0;
    // Equals the user id of the player's own leaderboard entries; empty when not signed in.
    virtual std::string LocalUserId() const = 0;
    // The silent sign-in of a device that signed in before.
    virtual void Authenticate(SignInCallback callback) = 0;
    // The sign-in the player asked for (registers a device seen for the first time).
    virtual void ManuallyAuthenticate(ManualSignInCallback callback) = 0;
    // The scores of a board, the player's own entry among them when the player has a score;
    // none on failure.
    virtual void LoadScores(const std::string& leaderboardId, ScoresCallback callback) = 0;
    virtual void ReportScore(std::int64_t score, const std::string& leaderboardId, ReportCallback callback) = 0;
    // Opens the leaderboard screen over the game.
    virtual void ShowLeaderboardUI() = 0;

    virtual void OpenWithAutomaticConflictResolution(const std::string& filename, DataSource source,
                                                     ConflictResolutionStrategy strategy, OpenCallback callback) = 0;
    virtual void CommitUpdate(const SavedGameMetadata& metadata, const SavedGameMetadataUpdate& update,
                              std::vector<std::uint8_t> data, CommitCallback callback) = 0;
    virtual void ReadBinaryData(const SavedGameMetadata& metadata, ReadCallback callback) = 0;

    // Device links: a one-time code of the signed-in player for another installation; on that
    // installation, joining the code's player (signed in as it from then on); leaving the
    // player to be one of its own (false when it stays as it was). Unsupported: failure.
    virtual bool SupportsDeviceLinks() const { return false; }
    virtual void RequestLinkCode(std::function<void(std::optional<DeviceLinkCode>)> callback) {
        if (callback) callback(std::nullopt);
    }
    virtual void LinkWithCode(const std::string& code, std::function<void(DeviceLinkStatus)> callback) {
        (void)code;
        if (callback) callback(DeviceLinkStatus::Failed);
    }
    virtual void Unlink(std::function<void(bool)> callback) {
        if (callback) callback(false);
    }

    // Sends a best score with the recording of the run that made it; LastRunProof() then
    // follows what the server says about it. A plugin without proofs keeps None.
    virtual void SubmitRun(std::int64_t score, const std::string& leaderboardId, std::vector<std::uint8_t> recording) {
        (void)score;
        (void)leaderboardId;
        (void)recording;
    }
    virtual RunProof LastRunProof() const { return {}; }
};

class GameServices {
public:
    static IGameServices& Get();
    // Installs the plugin of this world (none: back to the desktop client).
    static void Set(std::shared_ptr<IGameServices> services);
    // What draws the leaderboard screen when the desktop client is asked to show it.
    static void SetLeaderboardScreen(std::function<void()> show);
    static const std::function<void()>& LeaderboardScreen();
};

}  // namespace chimney
