#include "support/EngineFixture.h"

#include <cstdlib>
#include <random>

namespace hearth::testing {

std::filesystem::path SourceDir() { return CHIMNEY_SOURCE_DIR; }

TempDir::TempDir() {
    std::random_device device;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("chimney-test-" + std::to_string(device()));
        // False means the name is already taken, so another number is drawn, up to 100 times.
        if (std::filesystem::create_directory(candidate)) {
            _path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // With an error code a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

void EngineTest::SetUp() {
    _dataDir = std::make_unique<TempDir>();
    _logs = std::make_unique<LogCapture>();
    Log::SetConsoleLevel(LogLevel::Warning);
    EngineOptions options;
    options.manualClock = true;
    options.dataDir = _dataDir->Path().string();
    Engine::Startup(options);
}

void EngineTest::TearDown() {
    // The engine stops first, while its data folder and the log capture still exist.
    Engine::Shutdown();
    _logs.reset();
    _dataDir.reset();
}

void EngineTest::Restart() {
    Engine::Shutdown();
    EngineOptions options;
    options.dataDir = _dataDir->Path().string();
    Engine::Startup(options);
}

}  // namespace hearth::testing
