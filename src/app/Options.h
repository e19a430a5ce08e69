#pragma once
// The command line of chimney-drop.
#include <optional>
#include <string>

namespace chimney::app {

struct Options {
    bool headless = false;
    int frames = -1;  // -1: until the game quits
    std::string dataDir;
    std::optional<int> seed;
    bool help = false;
    bool version = false;
    std::string exportRecords;
    std::string importRecords;
    bool encrypted = false;
};

// Parses argv; on a malformed command line returns nothing and writes why to error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
const char* UsageText();

}  // namespace chimney::app
