#pragma once
// The verbs of chimney-toolbox, callable from tests: Run writes the answer to out and the
// problems to err, and returns the process exit code (0 done, 1 refused input, 2 usage).
#include <ostream>
#include <string>
#include <vector>

namespace chimney::toolboxcli {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace chimney::toolboxcli
