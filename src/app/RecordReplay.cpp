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

namespace chimney::app {

namespace {

constexpr float RECORD_STEP = 1.0f / 60.0f;

void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;  // FNV-1a
}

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

std::string Hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace

RecordReplay::~RecordReplay() {
    if (_scratch.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(_scratch, ec);
}

bool RecordReplay::Prepare(Options& options, const std::string& buildLabel, std::string& error) {
    if (options.record.empty() && options.replay.empty()) return true;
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

int RecordReplay::Frames(int requested) const {
    if (!_replay) return requested;
    int recorded = static_cast<int>(_replay->FrameCount());
    return requested >= 0 ? std::min(requested, recorded) : recorded;
}

void RecordReplay::Start() {
    hearth::InputSystem& input = hearth::InputSystem::Get();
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
