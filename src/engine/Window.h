#pragma once
// The desktop window: an SDL window with an OpenGL 3.3 core context, or on request an OpenGL
// ES 3.0 one (24-bit depth, 8-bit stencil either way), a subsystem that asks for platform events. It clears to its clear colour in the
// Render phase (before any drawing of subsystems added after it) and swaps in the Present
// phase. The engine's event pump hands it every SDL event in step 2 of the frame: closing the
// window quits, losing focus or minimising pauses the application (OnApplicationPaused(true)
// in the same frame) and coming back resumes it; a resize sets the screen size; F11 toggles
// full screen.
//
// Offscreen, the window is SDL's "offscreen" video driver with Mesa's software rasterizer: a
// real GL context with nothing shown, so headless runs draw exactly what a window shows.
#include <string>

#include "engine/Engine.h"
#include "engine/Math.h"

struct SDL_Window;

namespace hearth {

struct WindowOptions {
    std::string title = "Hearth";
    int width = 1280;  // 16:9 landscape by default
    int height = 720;
    bool fullScreen = false;
    bool vsync = true;
    // SDL's offscreen driver (unless SDL_VIDEODRIVER names another): no window is shown.
    bool offscreen = false;
    // An OpenGL ES 3.0 context (what phones have) instead of desktop OpenGL 3.3 core. When
    // none can be made the window says so in one line and makes a desktop context instead.
    bool gles = false;
};

class Window final : public Subsystem {
public:
    ~Window() override;
    // Opens the window; false (with a warning) when no display or no GL context can be had.
    bool Open(const WindowOptions& options);
    bool Open(const std::string& title, int width, int height) {
        WindowOptions o;
        o.title = title;
        o.width = width;
        o.height = height;
        return Open(o);
    }
    bool IsOpen() const { return _window != nullptr; }
    bool HasGlContext() const { return _context != nullptr; }
    // Whether the context is OpenGL ES (asked for and made).
    bool IsGles() const { return _context != nullptr && _gles; }
    void SetClearColor(const Color& color) { _clear = color; }
    // Whether the window clears in the Render phase (a renderer that clears itself turns it off).
    void SetClearsEachFrame(bool clears) { _clears = clears; }

    bool IsFullScreen() const { return _fullScreen; }
    // Desktop full screen at the display's size, or back to the window's size.
    void SetFullScreen(bool fullScreen);
    // Waits for the display's refresh at each swap (when the driver allows).
    void SetVSync(bool vsync);
    bool VSync() const { return _vsync; }
    // Resizes the window (clamped to 1..8192); the screen size follows.
    void SetSize(int width, int height);

    PhaseSet Phases() const override { return {Phase::Render, Phase::Present}; }
    void OnPhase(Phase phase) override;
    bool WantsPlatformEvents() const override { return true; }
    void OnPlatformEvent(const SDL_Event& event) override;
    void OnShutdownAfterWorld() override;

private:
    void Close();
    // Makes the window (again) and a context of the profile; false with the reason in `why`.
    bool MakeWindowAndContext(const std::string& title, int w, int h, unsigned flags, bool gles, std::string& why);
    void UpdateScreenSize();
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    Color _clear{0.05f, 0.08f, 0.2f, 1.0f};
    bool _paused = false;
    bool _fullScreen = false;
    bool _vsync = true;
    bool _clears = true;
    bool _gles = false;
    bool _videoUp = false;  // SDL's video subsystem was started by Open
};

}  // namespace hearth
