#pragma once
// A scriptable game service for tests: one player's sign-in, a leaderboard and saved games
// held in memory. Completions run at once inside the call, or, while held, wait in order until
// the test releases them (Flush / FlushOne). Failures are scripted per operation kind.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gameservices/GameServices.h"

namespace chimney {

class FakeGameServices final : public IGameServices {
public:
    // Installs a new fake as the plugin of this world and returns it.
    static std::shared_ptr<FakeGameServices> Install();

    // Script.
    void SetSignInResult(bool success) { _signInSucceeds = success; }
    void SetAuthenticated(bool signedIn) { _signedIn = signedIn; }
    void SetPlayerId(std::string id) { _playerId = std::move(id); }
    void SetBoard(std::vector<LeaderboardScore> entries) { _board = std::move(entries); }
    void SetLoadScoresFails(bool fails) { _scoresFail = fails; }
    void SetReportFails(bool fails) { _reportFails = fails; }
    void SetOpenStatus(SavedGameRequestStatus status) { _openStatus = status; }
    void SetCommitStatus(SavedGameRequestStatus status) { _commitStatus = status; }
    void SetReadStatus(SavedGameRequestStatus status) { _readStatus = status; }
    // The cloud copy of a saved game, as if another device had committed it.
    void SetSavedGame(const std::string& name, std::vector<std::uint8_t> data, std::int64_t playedSeconds);

    // Device links: the code RequestLinkCode answers (empty: none), what LinkWithCode answers
    // (a join makes the fake signed in as `player`), what Unlink answers.
    void SetLinkCode(std::string code) { _linkCode = std::move(code); }
    void SetLinkResult(DeviceLinkStatus status, std::string player) {
        _linkStatus = status;
        _linkPlayer = std::move(player);
    }
    void SetUnlinkResult(bool ok, std::string player) {
        _unlinkOk = ok;
        _unlinkPlayer = std::move(player);
    }
    const std::vector<std::string>& LinkCodesTyped() const { return _typedCodes; }
    // Runs sent with their proof: what LastRunProof answers (as the server's verdict moves on).
    void SetRunProof(RunProof proof) { _proof = proof; }
    int RunsSubmitted() const { return _runsSubmitted; }
    void SubmitRun(std::int64_t score, const std::string&, std::vector<std::uint8_t>) override {
        ++_runsSubmitted;
        _proof = {RunProofStatus::Verifying, score, 0};
    }
    RunProof LastRunProof() const override { return _proof; }

    // Held completions.
    void Hold(bool hold) { _hold = hold; }
    int HeldCount() const { return static_cast<int>(_held.size()); }
    bool FlushOne();
    void Flush();
    // Drops every held completion unanswered (a service that went away).
    void DropHeld() { _held.clear(); }

    // What was asked.
    struct Commit {
        std::string Filename;
        SavedGameMetadataUpdate Update;
        std::vector<std::uint8_t> Data;
    };
    const std::vector<Commit>& Commits() const { return _commits; }
    const std::vector<std::int64_t>& Reports() const { return _reports; }
    int OpenCount() const { return _opens; }
    int ReadCount() const { return _reads; }
    int LoadScoresCount() const { return _scoreLoads; }
    int StandardSignIns() const { return _standardSignIns; }
    int ManualSignIns() const { return _manualSignIns; }
    int ShowCount() const { return _shows; }
    bool IsActivated() const { return _activated; }
    const std::vector<std::uint8_t>* SavedData(const std::string& name) const;

    void Activate() override { _activated = true; }
    bool IsAuthenticated() const override { return _signedIn; }
    std::string LocalUserId() const override { return _signedIn ? _playerId : std::string(); }
    void Authenticate(SignInCallback callback) override;
    void ManuallyAuthenticate(ManualSignInCallback callback) override;
    void LoadScores(const std::string& leaderboardId, ScoresCallback callback) override;
    void ReportScore(std::int64_t score, const std::string& leaderboardId, ReportCallback callback) override;
    // Counts, and opens the installed leaderboard screen like the desktop plugin.
    void ShowLeaderboardUI() override;
    void OpenWithAutomaticConflictResolution(const std::string& filename, DataSource source,
                                             ConflictResolutionStrategy strategy, OpenCallback callback) override;
    void CommitUpdate(const SavedGameMetadata& metadata, const SavedGameMetadataUpdate& update,
                      std::vector<std::uint8_t> data, CommitCallback callback) override;
    void ReadBinaryData(const SavedGameMetadata& metadata, ReadCallback callback) override;
    bool SupportsDeviceLinks() const override { return true; }
    void RequestLinkCode(std::function<void(std::optional<DeviceLinkCode>)> callback) override;
    void LinkWithCode(const std::string& code, std::function<void(DeviceLinkStatus)> callback) override;
    void Unlink(std::function<void(bool)> callback) override;

private:
    struct Saved {
        SavedGameMetadata Metadata;
        std::vector<std::uint8_t> Data;
    };
    void Answer(std::function<void()> completion);

    bool _signInSucceeds = true;
    bool _signedIn = false;
    std::string _playerId = "1";
    std::vector<LeaderboardScore> _board;
    bool _scoresFail = false;
    bool _reportFails = false;
    SavedGameRequestStatus _openStatus = SavedGameRequestStatus::Success;
    SavedGameRequestStatus _commitStatus = SavedGameRequestStatus::Success;
    SavedGameRequestStatus _readStatus = SavedGameRequestStatus::Success;
    std::map<std::string, Saved> _saved;
    bool _hold = false;
    std::deque<std::function<void()>> _held;
    std::vector<Commit> _commits;
    std::vector<std::int64_t> _reports;
    int _opens = 0, _reads = 0, _scoreLoads = 0, _standardSignIns = 0, _manualSignIns = 0, _shows = 0;
    bool _activated = false;
    std::string _linkCode = "7KQ2-M9XD";
    DeviceLinkStatus _linkStatus = DeviceLinkStatus::Linked;
    std::string _linkPlayer = "1";
    bool _unlinkOk = true;
    std::string _unlinkPlayer = "2";
    std::vector<std::string> _typedCodes;
    RunProof _proof;
    int _runsSubmitted = 0;
};

}  // namespace chimney
