/*
 * Hands the words after the program name to Run and returns its result as exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ToolboxCommands.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
    hearth::Log::SetConsoleLevel(hearth::LogLevel::Warning);
    std::vector<std::string> args(argv + 1, argv + argc);
    return chimney::toolboxcli::Run(args, std::cout, std::cerr);
}
