#pragma once
// The headless engine fixture: a fresh world per test with a hand-stepped clock, a temporary
// persistent data folder and a capture of every log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace hearth::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// The repository's folder (shipped assets, test data), as the build configured it. Paths
// taken from __FILE__ are not used for this: a compiler cache may shorten them to paths
// relative to the build folder.
std::filesystem::path SourceDir();

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr float FRAME = 1.0f / 60.0f;
    void Step(float dt = FRAME) { Engine::Step(dt); }
    void StepFrames(int frames, float dt = FRAME) { Engine::StepFrames(frames, dt); }
    LogCapture& Logs() { return *_logs; }
    const std::filesystem::path& DataDir() const { return _dataDir->Path(); }
    // Tears the world down and starts a fresh one on the same data folder (a restart).
    void Restart();

private:
    std::unique_ptr<TempDir> _dataDir;
    std::unique_ptr<LogCapture> _logs;
};

}  // namespace hearth::testing

using hearth::testing::EngineTest;
