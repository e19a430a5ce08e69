#pragma once
// The desktop window: an SDL window with an OpenGL 3.3 core context. Until the renderer
// arrives it clears to the sky colour each frame. Its platform events reach the game in step 2
// of the frame: closing the window quits, losing focus or minimising pauses the application
// (OnApplicationPaused(true)) and coming back resumes it.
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

    void OnPlatformEvents() override;
    void OnRender() override;
    void OnShutdown() override;

private:
    void Close();
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    Color _clear{0.05f, 0.08f, 0.2f, 1.0f};
    bool _paused = false;
};

}  // namespace hearth
