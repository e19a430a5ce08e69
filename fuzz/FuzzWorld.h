#pragma once
// A headless engine for fuzz targets: started once per process on a temporary data folder,
// with the log kept quiet (every rejected input logs, which would drown the fuzzer's output).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace fuzzing {

// A temporary folder of the run, removed when the fuzzer exits.
inline void RemoveAtExit(const std::string& dir) {
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            std::error_code ec;
            for (const std::string& f : folders) std::filesystem::remove_all(f, ec);
        });
    folders.push_back(dir);
}

inline void StartQuietEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "chimney-fuzz-XXXXXX").string();
    char* dir = mkdtemp(pattern.data());
    if (dir) RemoveAtExit(dir);
    hearth::EngineOptions options;
    options.manualClock = true;
    if (dir) options.dataDir = dir;
    hearth::Engine::Startup(options);
    // CHIMNEY_FUZZ_LOG=1 keeps the log on the console, to see why an input was refused.
    if (!std::getenv("CHIMNEY_FUZZ_LOG")) hearth::Log::SetConsoleEnabled(false);
}

}  // namespace fuzzing
