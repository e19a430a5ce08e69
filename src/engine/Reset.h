#pragma once
// One world per process, resettable: every piece of process-wide state (single instances,
// static events, registries) registers how to clear itself here. Engine::Shutdown runs them
// all, newest first, so a test can start again from a fresh world in the same process.
#include <functional>

namespace hearth {

void OnWorldReset(std::function<void()> reset);
// Runs every registered reset (newest first) and forgets them.
void RunWorldResets();

}  // namespace hearth
