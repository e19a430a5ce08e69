#pragma once
// One world per process, resettable: every piece of process-wide state (single instances,
// static events, registries) registers how to clear itself here. Engine::Shutdown runs them
// all, newest first, so a test can start again from a fresh world in the same process.
#include <functional>

namespace hearth {

void OnWorldReset(std::function<void()> reset);
// Runs every registered reset (newest first) and forgets them. Registering is thread-safe.
void RunWorldResets();

namespace detail {
// The engine's own process-wide state (dispatcher, random generator, layer names,
// application facts and pause queue, preference store) is reset by Engine::Shutdown
// directly, after every registered reset, instead of registering lazily from whatever
// thread touches it first.
void ResetDispatcher();
void ResetRandom();
void ResetLayers();
void ResetApplication();
void ResetPlayerPrefs();
}  // namespace detail

}  // namespace hearth
