#pragma once
// --record and --replay: a run's input written to a file and played back. Both run the
// hand-stepped clock at the file's frame step, seed the shared generator with the file's seed
// and, unless --data-dir is given, start from a fresh temporary data folder (removed at exit),
// so a replay begins where the recording began. At the end both log a digest of the run's
// final state; the replay compares it with the one the recording stored.
//
// Without either, a game of the street records its session in memory the same way (at most
// MAX_SESSION_BYTES, on the player's own data folder, whose records at the start it carries),
// so that a new best score goes to the game services with its proof: at the loss that made
// it, the recording up to that frame, with the state digest at the frame's end, is sent.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Options.h"
#include "engine/Engine.h"
#include "engine/input/InputRecording.h"

namespace chimney::app {

class RecordReplay {
public:
    ~RecordReplay();
    // Before anything runs: loads and checks a replay file, or that a recording can be written
    // where it is asked for (false, with the reason, when it is refused), and adjusts the
    // options (seed, size, data folder). buildLabel is this build's (BuildLabel()): a replay
    // recorded by another build identity is refused unless options.replayAnyBuild.
    bool Prepare(Options& options, const std::string& buildLabel, std::string& error);
    // After the engine started and before the game is launched: a replay's starting records
    // go into its fresh data folder; a session takes the player's records as they stand.
    // Either starts the engine again with `engine`, so the game loads them as at any start.
    void BeforeLaunch(const hearth::EngineOptions& engine);
    bool Active() const { return _recording || _replay; }
    bool Session() const { return _session; }
    // After every frame: a proof asked for during the frame is taken now.
    void AfterFrame();
    // The bytes the session's recording takes so far (frames and events as the file holds them).
    size_t SessionBytes() const;
    static constexpr size_t MAX_SESSION_BYTES = 4u << 20;
    bool Replaying() const { return _replay != nullptr; }
    float FrameStep() const;
    // The frames to run: a replay's length, or fewer when asked for fewer.
    int Frames(int requested) const;
    // After the start scene is loaded: the seed, the screen, the recorder or the replay source.
    void Start();
    // At the end, before the engine shuts down: the digest, and the recording written.
    // Returns the exit code: 1 when the recording could not be written, or when a replay that
    // ran the whole recording ended in another state than the recorded one.
    int Finish();

    // A digest of the run's state: frame count, game time, the shared generator's next
    // numbers, every rigid body's placement and velocity, the pointer, and the level
    // flow's state, level and score.
    static uint64_t StateDigest();

private:
    std::string _recordPath;
    std::string _resultPath;
    bool _session = false;
    bool _sessionFull = false;
    bool _proofWanted = false;
    bool _sentProof = false;
    uint64_t _stateKey = 0;
    void SendProof();
    std::unique_ptr<hearth::InputRecording> _recording;
    std::unique_ptr<hearth::InputRecorder> _sink;
    std::shared_ptr<hearth::InputRecording> _replay;
    std::shared_ptr<hearth::InputReplay> _source;
    uint64_t _seed = 0;
    std::filesystem::path _scratch;  // the temporary data folder, when one was made
};

}  // namespace chimney::app
