#pragma once
// What every benchmark program shares: a fresh engine world on a temporary data folder, a
// quiet log, and a wall-clock reading for counters.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double NanosecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Starts the engine on its own temporary data folder and tears both down at the end.
class World {
public:
    explicit World(const std::string& name) {
        _dir = std::filesystem::temp_directory_path() / ("chimney-bench-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        hearth::Log::SetConsoleLevel(hearth::LogLevel::Warning);
        hearth::EngineOptions options;
        options.dataDir = _dir.string();
        hearth::Engine::Startup(options);
    }
    ~World() {
        hearth::Engine::Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

private:
    std::filesystem::path _dir;
};

}  // namespace bench
