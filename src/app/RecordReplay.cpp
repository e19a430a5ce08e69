#include "app/RecordReplay.h"

#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/BuildIdentity.h"
#include "engine/Application.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Rigidbody.h"
#include "level/LevelManager.h"
#include "persistence/RecordsCommands.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/gameservices/GameServices.h"
#include "services/social/SocialManager.h"

namespace chimney::app {

namespace {

// The step for new recordings. A replay uses the step stored in its file instead, see FrameStep.
constexpr float RECORD_STEP = 1.0f / 60.0f;

// Carries the running hash in h, so the order of the calls matters as much as the data: the same
// values mixed in another order give another digest.
void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;  // FNV-1a
}

// Hashes the object's bytes as they lie in memory. Pass plain values without pointers or padding,
// otherwise equal values could hash differently from run to run.
template <typename T>
void Mix(uint64_t& h, const T& value) {
    Mix(h, &value, sizeof value);
}

// Whether a recording can be saved at path: not a folder, and the temporary file the save
// writes beside it can be made (it is removed again).
bool CanWrite(const std::string& path, std::string& why) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        why = "it is not a regular file";
        return false;
    }
    const std::string temp = path + ".part";
    const bool existed = std::filesystem::exists(temp, ec);
    if (FILE* f = std::fopen(temp.c_str(), "ab")) {
        std::fclose(f);
        if (!existed) std::remove(temp.c_str());
        return true;
    }
    why = std::string(std::strerror(errno));
    return false;
}

// Pads to 16 digits, so 255 gives 00000000000000ff; the buffer's 17th character is the terminating
// null.
std::string Hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace

RecordReplay::~RecordReplay() {
    // _scratch is set only when Prepare created the folder itself, so a folder named by the user
    // is left alone. The error code overload keeps a failed removal from throwing out of the
    // destructor.
    if (_scratch.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(_scratch, ec);
}

bool RecordReplay::Prepare(Options& options, const std::string& buildLabel, std::string& error) {
    if (options.record.empty() && options.replay.empty()) {
        // A game of the street records its session, so its best scores carry their proof.
        if (!options.demo.empty() || !options.exportRecords.empty() || !options.importRecords.empty()) return true;
        _session = true;
        _recording = std::make_unique<hearth::InputRecording>();
        _recording->buildVersion = buildLabel;
        _recording->frameStep = RECORD_STEP;
        _seed = options.seed ? static_cast<uint64_t>(static_cast<uint32_t>(*options.seed))
                             : static_cast<uint64_t>(std::random_device{}()) & 0x7FFFFFFFu;
        _recording->seed = _seed;
        options.seed = static_cast<int>(static_cast<uint32_t>(_seed));
        return true;
    }
    if (!options.replay.empty()) {
        std::string why;
        auto loaded = hearth::InputRecording::Load(options.replay, why);
        if (!loaded) {
            error = options.replay + " cannot be replayed: " + why;
            return false;
        }
        // The label's first word is the build's identity; the rest (the commit) only informs.
        if (IdentityOf(loaded->buildVersion) != IdentityOf(buildLabel)) {
            const std::string mismatch = "it was recorded by chimney-drop " + loaded->buildVersion +
                                         "; this is chimney-drop " + buildLabel + ", whose runs may differ";
            if (!options.replayAnyBuild) {
                error = options.replay + " cannot be replayed: " + mismatch + " (--replay-any-build plays it anyway)";
                return false;
            }
            hearth::Log::Warning("Replaying " + options.replay + " although " + mismatch);
        }
        if (std::fabs(loaded->frameStep - RECORD_STEP) > 1e-6f)
            hearth::Log::Info(hearth::Format("Replaying at the recorded frame step of {0:F4} s", loaded->frameStep));
        _replay = std::make_shared<hearth::InputRecording>(std::move(*loaded));
        _resultPath = options.replayResult;
        _seed = _replay->seed;
        if (_replay->screenWidth >= 16 && _replay->screenHeight >= 16) {
            options.width = static_cast<int>(_replay->screenWidth);
            options.height = static_cast<int>(_replay->screenHeight);
        }
    } else {
        // A path the recording could not be written to is refused now, not after the run.
        if (!CanWrite(options.record, error)) {
            error = "cannot record to " + options.record + ": " + error;
            return false;
        }
        _recordPath = options.record;
        _recording = std::make_unique<hearth::InputRecording>();
        _recording->buildVersion = buildLabel;
        _recording->player = options.recordPlayer;
        _recording->frameStep = RECORD_STEP;
        _seed = options.seed ? static_cast<uint64_t>(static_cast<uint32_t>(*options.seed))
                             : static_cast<uint64_t>(std::random_device{}()) & 0x7FFFFFFFu;
        _recording->seed = _seed;
    }
    options.seed = static_cast<int>(static_cast<uint32_t>(_seed));
    if (options.dataDir.empty()) {
        std::error_code ec;
        auto base = std::filesystem::temp_directory_path(ec);
        for (int attempt = 0; attempt < 100 && _scratch.empty(); ++attempt) {
            auto candidate = base / ("chimney-run-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
            if (std::filesystem::create_directory(candidate, ec)) _scratch = candidate;
        }
        if (_scratch.empty()) {
            error = "no temporary data folder could be made for the run";
            return false;
        }
        options.dataDir = _scratch.string();
    } else {
        hearth::Log::Warning("--data-dir with --record / --replay: what that folder already holds may make a replay differ");
    }
    return true;
}

float RecordReplay::FrameStep() const { return _replay ? _replay->frameStep : RECORD_STEP; }

// A negative request means the whole replay. With 600 recorded frames, 200 gives 200, while 900
// and -1 both give 600. Without a replay the request passes through unchanged.
int RecordReplay::Frames(int requested) const {
    if (!_replay) return requested;
    int recorded = static_cast<int>(_replay->FrameCount());
    return requested >= 0 ? std::min(requested, recorded) : recorded;
}

void RecordReplay::BeforeLaunch(const hearth::EngineOptions& engine) {
    if (_session) {
        if (UserDataManager* records = UserDataManager::Instance()) _recording->records = records->SaveToString();
        if (_recording->records.size() > hearth::InputRecording::MAX_RECORDS_BYTES) {
            hearth::Log::Warning("The player's records are too large to go with a recording: best scores are sent without proof");
            _recording.reset();
            _session = false;
        }
    } else if (_replay && !_replay->records.empty()) {
        const std::filesystem::path file = std::filesystem::path(hearth::Application::PersistentDataPath()) / "start-records.json";
        {
            std::FILE* f = std::fopen(file.c_str(), "wb");
            if (f) {
                std::fwrite(_replay->records.data(), 1, _replay->records.size(), f);
                std::fclose(f);
            }
        }
        if (ImportRecords(file, false) != 0) hearth::Log::Error("The replay's starting records could not be taken");
        std::error_code ec;
        std::filesystem::remove(file, ec);
    } else {
        return;
    }
    hearth::Engine::Shutdown();
    hearth::Engine::Startup(engine);
}

size_t RecordReplay::SessionBytes() const {
    if (!_recording) return 0;
    return _recording->FrameCount() * 2 + _recording->events.size() * 12 + _recording->records.size();
}

namespace {

// Records frames into a session's recording until it holds MAX_SESSION_BYTES.
class BoundedRecorder final : public hearth::InputRecorder {
public:
    BoundedRecorder(hearth::InputRecording& target, size_t limit, bool& full) : _target(target), _limit(limit), _full(full) {}
    void OnInputFrame(const std::vector<hearth::InputEvent>& events) override {
        if (_full) return;
        const size_t bytes = (_target.FrameCount() + 1) * 2 + (_target.events.size() + events.size()) * 12 + _target.records.size();
        if (bytes > _limit) {
            _full = true;
            hearth::Log::Warning("The session's recording is full: best scores from now on are sent without proof");
            return;
        }
        _target.AddFrame(events);
    }

private:
    hearth::InputRecording& _target;
    size_t _limit;
    bool& _full;
};

}  // namespace

void RecordReplay::AfterFrame() {
    if (!_proofWanted) return;
    _proofWanted = false;
    SendProof();
}

void RecordReplay::SendProof() {
    const LevelManager* level = LevelManager::Instance();
    if (!_recording || _sessionFull || !level) return;
    IGameServices& services = GameServices::Get();
    const std::string player = services.LocalUserId();
    SocialManager* social = SocialManager::Instance();
    const std::string board = social && social->Data() ? social->Data()->GetPlatformLeaderBoardID() : std::string();
    if (player.empty() || board.empty()) {
        hearth::Log::Info("A new best score, not signed in: it is sent with the leaderboard's next report");
        return;
    }
    // The recording as a replay of it will end: every frame so far, the state at this frame's end.
    hearth::InputRecording proof;
    proof.buildVersion = _recording->buildVersion;
    proof.seed = _recording->seed;
    proof.frameStep = _recording->frameStep;
    proof.screenWidth = _recording->screenWidth;
    proof.screenHeight = _recording->screenHeight;
    proof.records = _recording->records;
    proof.player = player;
    proof.finalState = StateDigest();
    std::vector<uint8_t> bytes;
    {
        // Encoding copies nothing but the header: the frames are the session's own.
        std::swap(proof.events, _recording->events);
        std::swap(proof.frameEnds, _recording->frameEnds);
        bytes = proof.Encode();
        std::swap(proof.events, _recording->events);
        std::swap(proof.frameEnds, _recording->frameEnds);
    }
    hearth::Log::Info(hearth::Format("A new best score of {0}: sent with the recording of its run ({1} frames, {2} bytes)",
                                     static_cast<long long>(level->ProgressScore()),
                                     static_cast<long long>(_recording->FrameCount()), static_cast<long long>(bytes.size())));
    services.SubmitRun(level->ProgressScore(), board, std::move(bytes));
    _sentProof = true;
}

void RecordReplay::Start() {
    hearth::InputSystem& input = hearth::InputSystem::Get();
    if (_session && _recording) {
        const auto side = [](int pixels) {
            return pixels >= static_cast<int>(hearth::InputRecording::MIN_SCREEN_SIDE) &&
                   pixels <= static_cast<int>(hearth::InputRecording::MAX_SCREEN_SIDE);
        };
        const bool screen = side(hearth::Screen::Width()) && side(hearth::Screen::Height());
        _recording->screenWidth = screen ? static_cast<uint32_t>(hearth::Screen::Width()) : 0;
        _recording->screenHeight = screen ? static_cast<uint32_t>(hearth::Screen::Height()) : 0;
        _sink = std::make_unique<BoundedRecorder>(*_recording, MAX_SESSION_BYTES, _sessionFull);
        input.SetRecorder(_sink.get());
        // The loss that ends a run with a new best score: its proof is taken after the frame.
        _stateKey = LevelManager::OnStateEntered.AddCallable([this](ELevelState state) {
            const LevelManager* level = LevelManager::Instance();
            UserDataManager* records = UserDataManager::Instance();
            const UserData* user = records ? records->GetData<UserData>() : nullptr;
            if (state == ELevelState::GameOver1 && level && user && level->ProgressScore() > 0 &&
                level->ProgressScore() >= user->BestScore())
                _proofWanted = true;
        });
        return;
    }
    if (_recording) {
        // A screen outside the limits a replay accepts is recorded as none.
        const auto side = [](int pixels) {
            return pixels >= static_cast<int>(hearth::InputRecording::MIN_SCREEN_SIDE) &&
                   pixels <= static_cast<int>(hearth::InputRecording::MAX_SCREEN_SIDE);
        };
        const bool screen = side(hearth::Screen::Width()) && side(hearth::Screen::Height());
        _recording->screenWidth = screen ? static_cast<uint32_t>(hearth::Screen::Width()) : 0;
        _recording->screenHeight = screen ? static_cast<uint32_t>(hearth::Screen::Height()) : 0;
        _sink = std::make_unique<hearth::InputRecorderSink>(*_recording);
        input.SetRecorder(_sink.get());
        hearth::Log::Info("Recording input to " + _recordPath + " (seed " + std::to_string(_seed) + ")");
    }
    if (_replay) {
        _source = std::make_shared<hearth::InputReplay>(_replay);
        input.AddSource(_source, true);
        hearth::Log::Info(hearth::Format("Replaying {0} frames of input (seed {1})", static_cast<long long>(_replay->FrameCount()),
                                         static_cast<long long>(_seed)));
    }
}

// Drawing from the shared generator moves it on, so calling this in mid-run changes the random
// numbers that follow. Bodies are mixed in the order the world returns them, so a different order
// changes the digest too. Without a LevelManager its three values are left out.
uint64_t RecordReplay::StateDigest() {
    uint64_t h = 0xCBF29CE484222325ull;
    Mix(h, hearth::Time::FrameCount());
    Mix(h, hearth::Time::Now());
    for (int i = 0; i < 4; ++i) Mix(h, hearth::Random::Value());
    for (hearth::Rigidbody* rb : hearth::World::Get().FindObjectsOfType<hearth::Rigidbody>()) {
        hearth::Vector3 p = rb->Position(), v = rb->Velocity();
        hearth::Quaternion q = rb->Rotation();
        Mix(h, p);
        Mix(h, q);
        Mix(h, v);
    }
    Mix(h, hearth::Input::MousePosition());
    Mix(h, hearth::Input::TouchCount());
    if (const LevelManager* level = LevelManager::Instance()) {
        Mix(h, level->State());
        Mix(h, level->ProgressLevel());
        Mix(h, level->ProgressScore());
    }
    return h;
}

int RecordReplay::Finish() {
    if (_session) {
        if (hearth::InputSystem* input = hearth::InputSystem::Find()) input->SetRecorder(nullptr);
        const RunProof proof = GameServices::Get().LastRunProof();
        static const char* const NAMES[] = {"none sent", "still verifying", "verified", "rejected", "not sent"};
        if (proof.Status != RunProofStatus::None || _sentProof)
            hearth::Log::Info(hearth::Format("Best score {0}: {1}{2}", static_cast<long long>(proof.Score),
                                             NAMES[static_cast<int>(proof.Status)],
                                             proof.Status == RunProofStatus::Verified ? hearth::Format(", rank {0}", proof.Rank) : std::string()));
        if (_stateKey) LevelManager::OnStateEntered.RemoveKey(_stateKey);
        _stateKey = 0;
        return 0;
    }
    if (!Active()) return 0;
    if (hearth::InputSystem* input = hearth::InputSystem::Find()) input->SetRecorder(nullptr);
    const uint64_t digest = StateDigest();
    if (const LevelManager* level = LevelManager::Instance())
        hearth::Log::Info(hearth::Format("Final level {0}, score {1}", level->ProgressLevel(), level->ProgressScore()));
    hearth::Log::Info("Final state digest " + Hex(digest));
    if (_replay) {
        const bool finished = !_source || _source->Finished();
        const bool reached = finished && _replay->finalState != 0 && _replay->finalState == digest;
        if (!_resultPath.empty()) {
            const LevelManager* level = LevelManager::Instance();
            const std::string result = hearth::Format(
                "{{\"frames_recorded\":{0},\"frames_played\":{1},\"level\":{2},\"score\":{3},\"digest\":\"{4}\","
                "\"reached_recorded_state\":{5}}}\n",
                static_cast<long long>(_replay->FrameCount()), static_cast<long long>(_source ? _source->FramesPlayed() : 0),
                level ? level->ProgressLevel() : 0, static_cast<long long>(level ? level->ProgressScore() : 0), Hex(digest),
                reached ? "true" : "false");
            if (FILE* f = std::fopen(_resultPath.c_str(), "wb")) {
                const bool written = std::fwrite(result.data(), 1, result.size(), f) == result.size();
                if (std::fclose(f) != 0 || !written) hearth::Log::Error("The replay's result could not be written to " + _resultPath);
            } else {
                hearth::Log::Error("The replay's result could not be written to " + _resultPath + ": " + std::strerror(errno));
            }
        }
        if (_source && !_source->Finished()) {
            hearth::Log::Warning(hearth::Format("The replay stopped after {0} of {1} recorded frames",
                                                static_cast<long long>(_source->FramesPlayed()),
                                                static_cast<long long>(_replay->FrameCount())));
        } else if (_replay->finalState == 0) {
            hearth::Log::Info("The recording holds no final state to compare with");
        } else if (_replay->finalState == digest) {
            hearth::Log::Info("The replay reached the recorded final state");
        } else {
            // The same input led somewhere else: the replay failed.
            hearth::Log::Error("The replay ended in another state than the recording (" + Hex(_replay->finalState) + ")");
            return 1;
        }
        return 0;
    }
    _recording->finalState = digest;
    std::error_code ec;
    if (std::filesystem::exists(_recordPath, ec)) hearth::Log::Warning("Replacing the earlier recording " + _recordPath);
    std::string why;
    if (!_recording->Save(_recordPath, why)) {
        hearth::Log::Error("The recording could not be written: " + why);
        return 1;
    }
    hearth::Log::Info(hearth::Format("Recorded {0} frames of input to {1}", static_cast<long long>(_recording->FrameCount()),
                                     _recordPath));
    return 0;
}

}  // namespace chimney::app
