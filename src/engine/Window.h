#pragma once
// The desktop window: an SDL window with an OpenGL 3.3 core context, a subsystem that asks for
// platform events. It clears to its clear colour in the Render phase (before any drawing of
// subsystems added after it) and swaps in the Present phase. The engine's event pump hands it
// every SDL event in step 2 of the frame: closing the window quits, losing focus or minimising
// pauses the application (OnApplicationPaused(true) in the same frame) and coming back resumes
// it; a resize sets the screen size.
#include <string>

#include "engine/Engine.h"
#include "engine/Math.h"

struct SDL_Window;

namespace hearth {

class Window final : public Subsystem {
public:
    ~Window() override;
    // Opens the window; false (with a warning) when no display can be had.
    bool Open(const std::string& title, int width, int height);
    bool IsOpen() const { return _window != nullptr; }
    void SetClearColor(const Color& color) { _clear = color; }

    PhaseSet Phases() const override { return {Phase::Render, Phase::Present}; }
    void OnPhase(Phase phase) override;
    bool WantsPlatformEvents() const override { return true; }
    void OnPlatformEvent(const SDL_Event& event) override;
    void OnShutdownAfterWorld() override;

private:
    void Close();
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    Color _clear{0.05f, 0.08f, 0.2f, 1.0f};
    bool _paused = false;
};

}  // namespace hearth
