#include "platform/gameservices/DesktopGameServices.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "codec/Base64.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "platform/net/WebRequest.h"

namespace chimney {

// The fields together tell the cases apart: a time-out has status 0 and timedOut set, a transport
// failure has status 0 and only the error text, and an HTTP reply has its status and body.
struct DesktopGameServices::Answer {
    long status = 0;          // 0: no answer (transport failure or time-out)
    bool timedOut = false;
    std::string error;        // the transport's message when there was no answer
    std::string body;
};

// One request in flight. The deadline is on the WallSeconds scale, and Poll also searches the log
// text to recognise a sign-in.
struct DesktopGameServices::Pending {
    std::unique_ptr<WebRequest> request;
    double deadline = 0;
    std::string what;  // "POST /v1/..." for log lines
    std::function<void(const Answer&)> done;
};

namespace {

// Network time limits are wall-clock time, whatever clock drives the engine.
double WallSeconds() {
    // steady_clock does not jump when the system time is set, so a running deadline is not moved
    // by that. Its zero point is arbitrary: only differences count.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A function-local static is built on first use, so the setting can be written before other
// globals are initialised.
std::string& RunSettingUrl() {
    static std::string url;
    return url;
}

// Board and saved-game names as the server takes them; anything else never reaches a URL.
bool IsValidName(const std::string& name) {
    // Fixed ASCII ranges keep the result independent of the locale and leave out '/', '?' and '%',
    // which have a meaning of their own in a URL. "top-10" passes; "a/b", an empty name and one of
    // 101 characters do not.
    if (name.empty() || name.size() > 100) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// Writes two digits a byte, the high four bits first: 0x2F becomes "2f", and 16 bytes give 32
// characters.
std::string RandomHex(int bytes) {
    std::random_device device;
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        unsigned value = device() & 0xFFu;
        out += DIGITS[value >> 4];
        out += DIGITS[value & 0xF];
    }
    return out;
}

// The false argument turns a parse error into a discarded value instead of an exception. Broken
// text and valid JSON that is not an object, such as [1], both come back as null JSON.
nlohmann::json ParseObject(const std::string& body) {
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return nlohmann::json();
    return parsed;
}

// Name, revision and played time are required with their exact types; a played time of 12.0 is
// refused because it parses as a float. The other fields are optional: when missing or of the
// wrong type, they leave what the output already held.
bool ReadMetadata(const nlohmann::json& j, SavedGameMetadata& out) {
    if (!j.is_object()) return false;
    auto name = j.find("name");
    auto revision = j.find("revision");
    auto played = j.find("played_time_s");
    if (name == j.end() || !name->is_string() || revision == j.end() || !revision->is_number_integer() ||
        played == j.end() || !played->is_number_integer())
        return false;
    out.Filename = name->get<std::string>();
    out.Revision = revision->get<std::int64_t>();
    out.TotalTimePlayedSeconds = played->get<std::int64_t>();
    if (auto d = j.find("description"); d != j.end() && d->is_string()) out.Description = d->get<std::string>();
    if (auto m = j.find("modified_at_ms"); m != j.end() && m->is_number_integer()) out.LastModifiedMs = m->get<std::int64_t>();
    if (auto s = j.find("data_size"); s != j.end() && s->is_number_integer()) out.DataSize = s->get<std::int64_t>();
    // CommitUpdate and ReadBinaryData refuse metadata without this flag.
    out.IsOpen = true;
    return true;
}

// The time-out comes first because its status is 0, which would otherwise end as InternalError.
// 401 has to be tested before the 4xx range: 404 gives BadInputError, 503 gives InternalError. A
// 200 would also give InternalError, so callers deal with success before they ask.
SavedGameRequestStatus StatusOf(const DesktopGameServices::Answer& answer) {
    if (answer.timedOut) return SavedGameRequestStatus::TimeoutError;
    if (answer.status == 401) return SavedGameRequestStatus::AuthenticationError;
    if (answer.status >= 400 && answer.status < 500) return SavedGameRequestStatus::BadInputError;
    return SavedGameRequestStatus::InternalError;
}

// Polls every live client once a frame.
class GameServicesPump final : public hearth::Subsystem {
public:
    hearth::PhaseSet Phases() const override { return hearth::PhaseSet{hearth::Phase::InterfaceEvents}; }
    void OnPhase(hearth::Phase) override {
        // A poll may add a client: walk a copy, kept between frames so polling allocates nothing.
        _polling.assign(_clients.begin(), _clients.end());
        for (auto& weak : _polling)
            if (auto client = weak.lock()) client->Poll();
        _polling.clear();
        std::erase_if(_clients, [](const auto& weak) { return weak.expired(); });
    }
    void Watch(const std::shared_ptr<DesktopGameServices>& client) {
        // Watch runs on each Send made while the engine is up, so a client already in the list
        // must not be added again, or it would be polled twice a frame.
        for (auto& weak : _clients)
            if (weak.lock() == client) return;
        _clients.push_back(client);
    }

private:
    // Weak, so that watching a client does not keep it alive. Expired entries are dropped after
    // each polling pass.
    std::vector<std::weak_ptr<DesktopGameServices>> _clients;
    std::vector<std::weak_ptr<DesktopGameServices>> _polling;
};

}  // namespace

// The first non-empty source wins: the run setting, then the environment variable, then the local
// default. A variable set to an empty string counts as unset.
std::string DesktopGameServices::DefaultUrl() {
    if (!RunSettingUrl().empty()) return RunSettingUrl();
    if (const char* env = std::getenv("CHIMNEY_SERVICES_URL"); env && *env) return env;
    return "http://127.0.0.1:8080";
}

void DesktopGameServices::SetDefaultUrl(std::string url) { RunSettingUrl() = std::move(url); }

std::shared_ptr<DesktopGameServices> DesktopGameServices::Make(std::string baseUrl) {
    return std::make_shared<DesktopGameServices>(std::move(baseUrl));
}

// Request paths begin with a slash, so trailing ones are cut here; otherwise "base/" and "/health"
// would join to "base//health".
DesktopGameServices::DesktopGameServices(std::string baseUrl) : _baseUrl(std::move(baseUrl)) {
    while (!_baseUrl.empty() && _baseUrl.back() == '/') _baseUrl.pop_back();
}

// Defined here, where Pending is a complete type, as destroying a unique_ptr to it requires.
DesktopGameServices::~DesktopGameServices() = default;

void DesktopGameServices::EnsurePump() {
    // Without a running engine the request just stays in _pending until Poll is called directly or
    // a later Send registers the client.
    if (!hearth::Engine::IsRunning() || hearth::Engine::IsShuttingDown()) return;
    hearth::Engine::RequireSubsystem<GameServicesPump>().Watch(shared_from_this());
}

// Queues the request and returns without calling the completion; Poll does that later, even for a
// request that fails at once. A method other than "GET" goes out as a POST, and for "GET" the body
// is ignored.
void DesktopGameServices::Send(const std::string& method, const std::string& path, const std::string& body,
                               bool authorised, std::function<void(const Answer&)> done) {
    auto pending = std::make_unique<Pending>();
    const std::string url = _baseUrl + path;
    pending->request = method == "GET" ? WebRequest::Get(url) : WebRequest::Post(url, body, "application/json");
    if (authorised) pending->request->SetRequestHeader("Authorization", "Bearer " + _token);
    pending->request->SetRequestHeader("Accept", "application/json");
    pending->deadline = WallSeconds() + _timeOut;
    pending->what = method + " " + path;
    pending->done = std::move(done);
    pending->request->Send();
    _pending.push_back(std::move(pending));
    EnsurePump();
}

void DesktopGameServices::Poll() {
    auto self = shared_from_this();  // a completion may replace the installed plugin
    const double now = WallSeconds();
    if (_proof.Status == RunProofStatus::Verifying && !_proofPath.empty() && !_proofAsking && _nextProofPoll > 0 &&
        now >= _nextProofPoll && IsAuthenticated()) {
        _nextProofPoll = 0;
        AskAfterRun();
    }
    for (size_t i = 0; i < _pending.size();) {
        Pending& p = *_pending[i];
        const bool done = p.request->IsDone();
        const bool late = !done && _timeOut > 0 && now >= p.deadline;
        if (!done && !late) {
            ++i;
            continue;
        }
        std::unique_ptr<Pending> finished = std::move(_pending[i]);
        _pending.erase(_pending.begin() + static_cast<std::ptrdiff_t>(i));
        Answer answer;
        if (late) {
            finished->request->Abort();
            answer.timedOut = true;
            answer.error = "no answer within the time limit";
        } else {
            answer.status = finished->request->ResponseCode();
            answer.body = finished->request->Text();
            if (answer.status == 0) answer.error = finished->request->Error();
        }
        if (answer.status == 401 && finished->what.find("/signin") == std::string::npos) {
            hearth::Log::Warning("Game services: the sign-in is no longer valid (" + finished->what + "); signed out");
            _token.clear();
        }
        auto callback = std::move(finished->done);
        finished.reset();
        if (callback) callback(answer);
        // The list may have changed under the callback: start again from the front, skipping
        // nothing that is finished (unfinished ones are cheap to look at again).
        i = 0;
    }
    if (_activated && !_reachable && !_probing && now >= _nextProbe) ProbeHealth();
}

void DesktopGameServices::Activate() {
    if (_activated) return;
    _activated = true;
    // Reported as unreachable until a probe succeeds, so the game does not count on a server that
    // has yet to answer.
    hearth::Application::SetInternetReachability(hearth::NetworkReachability::NotReachable);
    ProbeHealth();
}

void DesktopGameServices::ProbeHealth() {
    _probing = true;
    std::weak_ptr<DesktopGameServices> weak = weak_from_this();
    Send("GET", "/health", "", false, [this, weak](const Answer& answer) {
        if (weak.expired()) return;
        _probing = false;
        const bool ok = answer.status == 200 && ParseObject(answer.body).value("status", "") == "ok";
        if (ok) {
            _reachable = true;
            _probeDelay = REACHABILITY_RETRY;
            hearth::Application::SetInternetReachability(hearth::NetworkReachability::ViaLocalAreaNetwork);
            if (_toldUnreachable) hearth::Log::Info("Game services at " + _baseUrl + " answer again");
            return;
        }
        // A server that stays away is asked less and less often (each probe is a request
        // of its own: a connection, its buffers and its answer).
        _nextProbe = WallSeconds() + _probeDelay;
        _probeDelay = std::min(_probeDelay * 2.0, static_cast<double>(MAX_REACHABILITY_RETRY));
        if (!_toldUnreachable) {
            _toldUnreachable = true;
            hearth::Log::Warning("Game services at " + _baseUrl + " are not reachable (" +
                                 (answer.status ? "status " + std::to_string(answer.status) : answer.error) +
                                 "); playing on without signing in");
        }
    });
}

bool DesktopGameServices::TakeSignIn(const std::string& body) {
    nlohmann::json reply = ParseObject(body);
    auto player = reply.find("player_id");
    auto token = reply.find("token");
    if (player == reply.end() || !player->is_string() || player->get<std::string>().empty() || token == reply.end() ||
        !token->is_string() || token->get<std::string>().empty()) {
        hearth::Log::Error("Game services: a sign-in answer without player id or token");
        return false;
    }
    _playerId = player->get<std::string>();
    _token = token->get<std::string>();
    return true;
}

bool DesktopGameServices::DeviceCredentials(std::string& deviceId, std::string& secret, bool create) {
    deviceId = EncryptedPlayerPrefs::GetString(DEVICE_ID_KEY, "");
    secret = EncryptedPlayerPrefs::GetString(DEVICE_SECRET_KEY, "");
    if (!deviceId.empty() && secret.size() >= 16) return true;
    if (!create) return false;
    deviceId = "desktop-" + RandomHex(16);
    secret = RandomHex(32);
    EncryptedPlayerPrefs::SetString(DEVICE_ID_KEY, deviceId);
    EncryptedPlayerPrefs::SetString(DEVICE_SECRET_KEY, secret);
    hearth::PlayerPrefs::Save();
    return true;
}

void DesktopGameServices::SignIn(const std::string& mode, std::function<void(SignInStatus)> done) {
    std::string deviceId, secret;
    // A device never signed in: only the player's own sign-in (or a link) registers it.
    if (!DeviceCredentials(deviceId, secret, mode != "standard")) {
        done(SignInStatus::NotAuthenticated);
        return;
    }
    nlohmann::json body{{"device_id", deviceId}, {"device_secret", secret}, {"mode", mode}};
    std::weak_ptr<DesktopGameServices> weak = weak_from_this();
    Send("POST", "/v1/players/signin", body.dump(), false, [this, weak, done = std::move(done)](const Answer& answer) {
        if (weak.expired()) return;
        nlohmann::json reply = ParseObject(answer.body);
        if (answer.status == 200) {
            done(TakeSignIn(answer.body) ? SignInStatus::Success : SignInStatus::InternalError);
            return;
        }
        if (answer.status == 401) {
            done(SignInStatus::NotAuthenticated);
        } else if (answer.status == 0) {
            hearth::Log::Warning("Game services: sign-in failed: " + answer.error);
            done(SignInStatus::NetworkError);
        } else {
            hearth::Log::Error("Game services: sign-in answered status " + std::to_string(answer.status) + " " +
                               reply.value("error", std::string()));
            done(SignInStatus::InternalError);
        }
    });
}

void DesktopGameServices::RequestLinkCode(std::function<void(std::optional<DeviceLinkCode>)> done) {
    if (!IsAuthenticated()) {
        if (done) done(std::nullopt);
        return;
    }
    Send("POST", "/v1/players/link-code", "{}", true, [done = std::move(done)](const Answer& answer) {
        nlohmann::json reply = ParseObject(answer.body);
        auto code = reply.find("code");
        auto expires = reply.find("expires_at_ms");
        if (answer.status != 200 || code == reply.end() || !code->is_string() || expires == reply.end() ||
            !expires->is_number_integer()) {
            hearth::Log::Error("Game services: no link code (" +
                               (answer.status ? "status " + std::to_string(answer.status) : answer.error) + ")");
            if (done) done(std::nullopt);
            return;
        }
        if (done) done(DeviceLinkCode{code->get<std::string>(), expires->get<std::int64_t>()});
    });
}

void DesktopGameServices::LinkWithCode(const std::string& code, std::function<void(DeviceLinkStatus)> done) {
    // Letters and digits, with a dash and spaces as typed; the server checks the rest.
    std::string typed;
    for (char c : code)
        if (c != ' ' && c != '\t') typed += c;
    if (typed.empty() || typed.size() > 32) {
        if (done) done(DeviceLinkStatus::WrongCode);
        return;
    }
    std::string deviceId, secret;
    DeviceCredentials(deviceId, secret);
    nlohmann::json body{{"device_id", deviceId}, {"device_secret", secret}, {"mode", "link"}, {"link_code", typed}};
    std::weak_ptr<DesktopGameServices> weak = weak_from_this();
    Send("POST", "/v1/players/signin", body.dump(), false, [this, weak, done = std::move(done)](const Answer& answer) {
        if (weak.expired()) return;
        const std::string error = ParseObject(answer.body).value("error", std::string());
        DeviceLinkStatus status = DeviceLinkStatus::Failed;
        if (answer.status == 200) {
            status = TakeSignIn(answer.body) ? DeviceLinkStatus::Linked : DeviceLinkStatus::Failed;
            if (status == DeviceLinkStatus::Linked) hearth::Log::Info("Game services: this installation now plays as player " + _playerId);
        } else if (answer.status == 0) {
            hearth::Log::Warning("Game services: linking failed: " + answer.error);
            status = DeviceLinkStatus::NetworkError;
        } else if (answer.status == 429) {
            hearth::Log::Warning("Game services: too many wrong link codes; try again in a few minutes");
            status = DeviceLinkStatus::TooManyAttempts;
        } else if (error == "invalid_link_code" || error == "bad_value") {
            hearth::Log::Warning("Game services: the link code is wrong, used or expired");
            status = DeviceLinkStatus::WrongCode;
        } else {
            hearth::Log::Error("Game services: linking answered status " + std::to_string(answer.status) + " " + error);
        }
        if (done) done(status);
    });
}

void DesktopGameServices::Unlink(std::function<void(bool)> done) {
    if (!IsAuthenticated()) {
        if (done) done(false);
        return;
    }
    std::weak_ptr<DesktopGameServices> weak = weak_from_this();
    Send("POST", "/v1/players/unlink", "{}", true, [this, weak, done = std::move(done)](const Answer& answer) {
        if (weak.expired()) return;
        bool ok = answer.status == 200 && TakeSignIn(answer.body);
        if (!ok)
            hearth::Log::Warning("Game services: this installation was not unlinked (" +
                                 (answer.status ? "status " + std::to_string(answer.status) + " " +
                                                      ParseObject(answer.body).value("error", std::string())
                                                : answer.error) +
                                 ")");
        if (done) done(ok);
    });
}

// Uses a stored identity only and reduces the outcome to a bool: an unregistered device, a network
// failure and a server error all give false.
void DesktopGameServices::Authenticate(SignInCallback callback) {
    SignIn("standard", [callback = std::move(callback)](SignInStatus status) {
        if (callback) callback(status == SignInStatus::Success);
    });
}

void DesktopGameServices::ManuallyAuthenticate(ManualSignInCallback callback) {
    SignIn("manual", [callback = std::move(callback)](SignInStatus status) {
        if (callback) callback(status);
    });
}

void DesktopGameServices::LoadScores(const std::string& leaderboardId, ScoresCallback callback) {
    if (!IsValidName(leaderboardId) || !IsAuthenticated()) {
        if (!IsValidName(leaderboardId)) hearth::Log::Error("Game services: not a leaderboard name: \"" + leaderboardId + "\"");
        if (callback) callback(std::nullopt);
        return;
    }
    auto weak = weak_from_this();
    Send("GET", "/v1/leaderboards/" + leaderboardId + "/scores?top=25", "", true,
         [weak, callback = std::move(callback)](const Answer& answer) {
             nlohmann::json reply = ParseObject(answer.body);
             if (answer.status == 200 && reply.is_object() && reply.contains("waiting")) {
                 if (auto self = weak.lock()) self->NoteProofRequired();
             }
             if (!callback) return;
             auto entries = reply.is_object() ? reply.find("entries") : reply.end();
             if (answer.status != 200 || !reply.is_object() || entries == reply.end() || !entries->is_array()) {
                 hearth::Log::Error("Game services: loading scores failed (" +
                                    (answer.status ? "status " + std::to_string(answer.status) : answer.error) + ")");
                 callback(std::nullopt);
                 return;
             }
             std::vector<LeaderboardScore> scores;
             for (const auto& e : *entries) {
                 if (!e.is_object()) continue;
                 auto id = e.find("player_id");
                 auto score = e.find("score");
                 auto rank = e.find("rank");
                 if (id == e.end() || !id->is_string() || score == e.end() || !score->is_number_integer() ||
                     rank == e.end() || !rank->is_number_integer())
                     continue;
                 const std::int64_t r = rank->get<std::int64_t>();
                 scores.push_back({id->get<std::string>(), score->get<std::int64_t>(),
                                   static_cast<std::int32_t>(std::clamp<std::int64_t>(r, 0, INT32_MAX))});
             }
             callback(std::move(scores));
         });
}

void DesktopGameServices::ReportScore(std::int64_t score, const std::string& leaderboardId, ReportCallback callback) {
    if (!IsValidName(leaderboardId) || !IsAuthenticated()) {
        if (callback) callback(false);
        return;
    }
    if (_proofRequired) {
        // Refused for certain: the score was (or will be) sent with its run's proof instead.
        if (callback) callback(false);
        return;
    }
    nlohmann::json body{{"score", score}};
    auto weak = weak_from_this();
    Send("POST", "/v1/leaderboards/" + leaderboardId + "/scores", body.dump(), true,
         [weak, callback = std::move(callback)](const Answer& answer) {
             if (answer.status == 403) {
                 const nlohmann::json reply = ParseObject(answer.body);
                 auto self = weak.lock();
                 if (self && reply.is_object() && reply.value("error", std::string()) == "proof_required") self->NoteProofRequired();
             }
             if (callback) callback(answer.status == 200);
         });
}

void DesktopGameServices::NoteProofRequired() {
    if (_proofRequired) return;
    _proofRequired = true;
    hearth::Log::Info("Game services: this server ranks verified runs only; best scores go with the proof of their run");
}

void DesktopGameServices::SubmitRun(std::int64_t score, const std::string& leaderboardId, std::vector<std::uint8_t> recording) {
    if (!IsValidName(leaderboardId) || !IsAuthenticated() || recording.empty()) {
        _proof = {RunProofStatus::Failed, score, 0};
        return;
    }
    _proof = {RunProofStatus::Verifying, score, 0};
    _nextProofPoll = 0;
    _proofPath.clear();
    nlohmann::json body{{"score", score}, {"recording", base64::Encode(std::span<const std::uint8_t>(recording))}};
    auto weak = weak_from_this();
    Send("POST", "/v1/leaderboards/" + leaderboardId + "/runs", body.dump(), true,
         [weak, score, leaderboardId](const Answer& answer) {
             auto self = weak.lock();
             if (!self || self->_proof.Score != score) return;  // a later run took its place
             nlohmann::json reply = ParseObject(answer.body);
             if (answer.status == 404 && reply.is_object() && reply.value("error", "") == "not_found") {
                 // This server ranks bare reports: the leaderboard's own report carries the score.
                 self->_proofRequired = false;
                 self->_proof = {RunProofStatus::None, score, 0};
                 return;
             }
             if (answer.status != 202 || !reply.is_object() || !reply.contains("run_id") || !reply["run_id"].is_string()) {
                 hearth::Log::Warning("Game services: the run's proof was not taken (" +
                                      (answer.status ? std::to_string(answer.status) : answer.error) + ")");
                 self->_proof = {RunProofStatus::Failed, score, 0};
                 return;
             }
             self->_proofPath = "/v1/leaderboards/" + leaderboardId + "/runs/" + reply["run_id"].get<std::string>();
             self->_nextProofPoll = WallSeconds() + RUN_POLL_SECONDS;
             if (reply.value("status", "") == "rejected") self->_proof.Status = RunProofStatus::Rejected;
         });
}

void DesktopGameServices::AskAfterRun() {
    _proofAsking = true;
    auto weak = weak_from_this();
    const std::int64_t score = _proof.Score;
    Send("GET", _proofPath, "", true, [weak, score](const Answer& answer) {
        auto self = weak.lock();
        if (!self) return;
        self->_proofAsking = false;
        if (self->_proof.Score != score || self->_proof.Status != RunProofStatus::Verifying) return;
        nlohmann::json reply = ParseObject(answer.body);
        const std::string status = answer.status == 200 && reply.is_object() ? reply.value("status", "") : "";
        if (status == "verified") {
            self->_proof.Status = RunProofStatus::Verified;
            if (reply.contains("rank") && reply["rank"].is_number_integer()) self->_proof.Rank = reply["rank"].get<std::int32_t>();
        } else if (status == "rejected") {
            self->_proof.Status = RunProofStatus::Rejected;
            hearth::Log::Warning("Game services: the score " + std::to_string(score) + " could not be verified: " +
                                 reply.value("reason", std::string("no reason given")));
        } else {
            // Waiting (or no answer this time): asked again later.
            self->_nextProofPoll = WallSeconds() + RUN_POLL_SECONDS;
        }
    });
}

void DesktopGameServices::ShowLeaderboardUI() {
    if (const auto& show = GameServices::LeaderboardScreen()) {
        auto copy = show;  // the screen may install another
        copy();
    }
}

// The caller's data source and conflict strategy are ignored, and the request carries fixed values
// instead.
void DesktopGameServices::OpenWithAutomaticConflictResolution(const std::string& filename, DataSource,
                                                              ConflictResolutionStrategy, OpenCallback callback) {
    // The status is chosen by the sign-in state first: a bad name while signed out gives
    // AuthenticationError, and BadInputError is left for a signed-in player.
    if (!IsValidName(filename) || !IsAuthenticated()) {
        if (callback)
            callback(IsAuthenticated() ? SavedGameRequestStatus::BadInputError : SavedGameRequestStatus::AuthenticationError, {});
        return;
    }
    // The server reads only from the network and keeps the longest played time.
    nlohmann::json body{{"data_source", "network_only"}, {"conflict_strategy", "longest_played_time"}};
    Send("POST", "/v1/savedgames/" + filename + "/open", body.dump(), true,
         [callback = std::move(callback)](const Answer& answer) {
             if (!callback) return;
             SavedGameMetadata metadata;
             nlohmann::json reply = ParseObject(answer.body);
             // A reply without metadata yields null JSON here, which ReadMetadata refuses, so a
             // missing and a malformed value take the same path.
             if (answer.status == 200 && reply.is_object() && ReadMetadata(reply.value("metadata", nlohmann::json()), metadata)) {
                 callback(SavedGameRequestStatus::Success, metadata);
             } else {
                 if (answer.status == 200) hearth::Log::Error("Game services: an open answer without valid metadata");
                 callback(answer.status == 200 ? SavedGameRequestStatus::InternalError : StatusOf(answer), {});
             }
         });
}

void DesktopGameServices::CommitUpdate(const SavedGameMetadata& metadata, const SavedGameMetadataUpdate& update,
                                       std::vector<std::uint8_t> data, CommitCallback callback) {
    if (!metadata.IsOpen || !IsValidName(metadata.Filename) || !IsAuthenticated()) {
        if (callback)
            callback(IsAuthenticated() ? SavedGameRequestStatus::BadInputError : SavedGameRequestStatus::AuthenticationError, {});
        return;
    }
    // Values that the update leaves unset fall back to the opened metadata, so a commit without a
    // description keeps the old one. The revision goes back as it was received.
    nlohmann::json body{{"revision", metadata.Revision},
                        {"played_time_s", update.PlayedTimeSeconds.value_or(metadata.TotalTimePlayedSeconds)},
                        {"description", update.Description.value_or(metadata.Description)},
                        {"data", base64::Encode(data)}};
    // Without a new image the key is left out altogether, not sent as an empty string.
    if (update.CoverImagePng) body["cover_png"] = base64::Encode(*update.CoverImagePng);
    // The replace handler swaps invalid UTF-8, for example in a description, for the replacement
    // character; the default handler would throw while the body is built.
    Send("POST", "/v1/savedgames/" + metadata.Filename + "/commit", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), true,
         [callback = std::move(callback)](const Answer& answer) {
             if (!callback) return;
             SavedGameMetadata result;
             nlohmann::json reply = ParseObject(answer.body);
             if (answer.status == 200 && reply.is_object() && ReadMetadata(reply.value("metadata", nlohmann::json()), result)) {
                 // Not kept: another device committed a longer play time since the open, and
                 // that version stays; this data was not written.
                 const auto kept = reply.find("kept");
                 // Only an explicit false counts as a refusal; a missing or non-boolean value
                 // passes as success. The error status comes with the metadata from the reply,
                 // unlike the other failures, which pass an empty one.
                 if (kept != reply.end() && kept->is_boolean() && !kept->get<bool>()) {
                     hearth::Log::Warning("Game services: another device's saved game has the longer play time and stays");
                     callback(SavedGameRequestStatus::InternalError, result);
                     return;
                 }
                 callback(SavedGameRequestStatus::Success, result);
             } else {
                 if (answer.status == 200) hearth::Log::Error("Game services: a commit answer without valid metadata");
                 callback(answer.status == 200 ? SavedGameRequestStatus::InternalError : StatusOf(answer), {});
             }
         });
}

void DesktopGameServices::ReadBinaryData(const SavedGameMetadata& metadata, ReadCallback callback) {
    if (!metadata.IsOpen || !IsValidName(metadata.Filename) || !IsAuthenticated()) {
        if (callback)
            callback(IsAuthenticated() ? SavedGameRequestStatus::BadInputError : SavedGameRequestStatus::AuthenticationError, {});
        return;
    }
    Send("GET", "/v1/savedgames/" + metadata.Filename + "/data", "", true, [callback = std::move(callback)](const Answer& answer) {
        if (!callback) return;
        nlohmann::json reply = ParseObject(answer.body);
        // A 200 whose object lacks data or holds bad Base64 ends inside this block with
        // InternalError and a log line. A 200 whose body is no object falls through to StatusOf,
        // which gives InternalError as well.
        if (answer.status == 200 && reply.is_object()) {
            auto data = reply.find("data");
            if (data != reply.end() && data->is_string()) {
                std::string error;
                if (auto bytes = base64::Decode(data->get<std::string>(), &error)) {
                    callback(SavedGameRequestStatus::Success, std::move(*bytes));
                    return;
                }
                hearth::Log::Error("Game services: saved-game data that is not Base64: " + error);
            } else {
                hearth::Log::Error("Game services: a data answer without data");
            }
            callback(SavedGameRequestStatus::InternalError, {});
            return;
        }
        callback(StatusOf(answer), {});
    });
}

}  // namespace chimney
