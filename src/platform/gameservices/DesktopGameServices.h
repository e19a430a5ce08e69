#pragma once
// The desktop game-services plugin: a client of the chimney-services server over HTTP + JSON.
//
// Requests run on the toolbox's libcurl multi client, which advances in the engine's frame;
// a subsystem of this client polls them once a frame (InterfaceEvents phase) and runs each
// completion there, on the main thread, never inside the call that made the request. Every
// request has a time limit in real seconds; a time-out, a transport failure, an error status
// or an answer that is not what the API documents all end in the operation's failure answer,
// with one log line.
//
// The device: a random id and secret made on the first sign-in and kept in the encrypted
// preference store. The silent (standard) sign-in only signs in a device that signed in
// manually before. The token lives in memory only; an answer of 401 signs the player out.
//
// Several installations, one player: RequestLinkCode asks the server for a one-time code of
// the signed-in player (single use, 10 minutes); LinkWithCode, on another installation, makes
// its device one of that player's and signs it in (later starts sign in silently as that
// player); Unlink makes this installation a player of its own again.
//
// Reachability: Activate() marks the internet unreachable and probes the server's health; the
// engine's reachability follows whether the server answers (re-probed every few seconds while
// it does not). The first failed probe logs one warning; later ones stay quiet.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gameservices/GameServices.h"

namespace chimney {

class DesktopGameServices final : public IGameServices, public std::enable_shared_from_this<DesktopGameServices> {
public:
    static constexpr std::string_view DEVICE_ID_KEY = "GameServices.DEVICE_ID_KEY";
    static constexpr std::string_view DEVICE_SECRET_KEY = "GameServices.DEVICE_SECRET_KEY";
    static constexpr float DEFAULT_TIME_OUT = 15.0f;
    // While the server does not answer, its health is asked again after REACHABILITY_RETRY
    // seconds, twice as long after each further miss, at most MAX_REACHABILITY_RETRY apart.
    static constexpr float REACHABILITY_RETRY = 5.0f;
    static constexpr float MAX_REACHABILITY_RETRY = 80.0f;

    // The server address: the run setting (SetDefaultUrl, from --services) when made, else the
    // variable CHIMNEY_SERVICES_URL, else a local server.
    static std::string DefaultUrl();
    static void SetDefaultUrl(std::string url);

    static std::shared_ptr<DesktopGameServices> Make(std::string baseUrl);
    explicit DesktopGameServices(std::string baseUrl);
    ~DesktopGameServices() override;

    const std::string& BaseUrl() const { return _baseUrl; }
    void SetTimeOut(float seconds) { _timeOut = seconds; }
    // Requests still waiting for their answer.
    int PendingCount() const { return static_cast<int>(_pending.size()); }
    // Advances the waiting requests: completions of finished ones, time-outs, the health probe.
    void Poll();

    void Activate() override;
    bool IsAuthenticated() const override { return !_token.empty(); }
    std::string LocalUserId() const override { return _token.empty() ? std::string() : _playerId; }
    void Authenticate(SignInCallback callback) override;
    void ManuallyAuthenticate(ManualSignInCallback callback) override;
    void LoadScores(const std::string& leaderboardId, ScoresCallback callback) override;
    void ReportScore(std::int64_t score, const std::string& leaderboardId, ReportCallback callback) override;
    void ShowLeaderboardUI() override;
    void OpenWithAutomaticConflictResolution(const std::string& filename, DataSource source,
                                             ConflictResolutionStrategy strategy, OpenCallback callback) override;
    void CommitUpdate(const SavedGameMetadata& metadata, const SavedGameMetadataUpdate& update,
                      std::vector<std::uint8_t> data, CommitCallback callback) override;
    void ReadBinaryData(const SavedGameMetadata& metadata, ReadCallback callback) override;

    bool SupportsDeviceLinks() const override { return true; }
    // Signed in: a code for another installation (none on any failure).
    void RequestLinkCode(std::function<void(std::optional<DeviceLinkCode>)> done) override;
    // This installation joins the player that showed `code` and is signed in as it.
    void LinkWithCode(const std::string& code, std::function<void(DeviceLinkStatus)> done) override;
    // Signed in: this installation leaves its player and is signed in as a new one (false: it
    // stays as it was, e.g. it is the player's only installation).
    void Unlink(std::function<void(bool)> done) override;
    void SubmitRun(std::int64_t score, const std::string& leaderboardId, std::vector<std::uint8_t> recording) override;
    RunProof LastRunProof() const override { return _proof; }
    // How often a run being verified is asked after.
    static constexpr double RUN_POLL_SECONDS = 2.0;

    struct Answer;
    struct Pending;

private:
    // Starts a request; `done` runs once from Poll with the answer (status 0: no answer).
    void Send(const std::string& method, const std::string& path, const std::string& body, bool authorised,
              std::function<void(const Answer&)> done);
    void SignIn(const std::string& mode, std::function<void(SignInStatus)> done);
    // The device id and secret kept in the store; made (and kept) when missing and `create`.
    static bool DeviceCredentials(std::string& deviceId, std::string& secret, bool create = true);
    // Takes player id and token from a sign-in answer; false when it lacks them.
    bool TakeSignIn(const std::string& body);
    void ProbeHealth();
    void EnsurePump();

    std::string _baseUrl;
    float _timeOut = DEFAULT_TIME_OUT;
    std::string _token;
    std::string _playerId;
    std::vector<std::unique_ptr<Pending>> _pending;
    bool _activated = false;
    bool _probing = false;
    bool _reachable = false;
    bool _toldUnreachable = false;
    double _nextProbe = 0;
    double _probeDelay = REACHABILITY_RETRY;
    // The last run sent with its proof, and when to ask after it next (0: not asking).
    RunProof _proof;
    std::string _proofPath;
    double _nextProofPoll = 0;
    bool _proofAsking = false;
    // The server ranks verified runs only (its board lists the caller's waiting runs, or it
    // refused a bare report): best scores then reach it with their run's proof alone, and the
    // leaderboard's bare report is not sent at all.
    bool _proofRequired = false;
    void AskAfterRun();
    void NoteProofRequired();
};

}  // namespace chimney
