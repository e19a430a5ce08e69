#pragma once
// Runs the chimney-drop built next to this test executable, headless, and keeps what it said.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace chimney::testing {

inline std::filesystem::path GameExecutable() {
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    return self.parent_path().parent_path() / "src" / "app" / "chimney-drop";
}

// The command that starts the game: the executable, behind the emulator that runs this build's
// programs when it is a cross build run here (CHIMNEY_TEST_EMULATOR, set by scripts/cross-arm64).
inline std::string GameCommand() {
    const char* emulator = std::getenv("CHIMNEY_TEST_EMULATOR");
    return (emulator && *emulator ? std::string(emulator) + " " : std::string()) + GameExecutable().string();
}

struct GameRun {
    int code = -1;
    std::string output;  // standard output and error together
};

// `environment` goes before the command as the shell reads it ("env -u NAME", "NAME=value").
inline GameRun PlayGame(const std::string& arguments, const std::string& environment = "") {
    GameRun run;
    std::string command = environment + " " + GameCommand() + " --headless " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace chimney::testing
