#include "engine/Window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include "engine/Application.h"
#include "engine/Log.h"

namespace hearth {

Window::~Window() { Close(); }

bool Window::Open(const std::string& title, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Warning(std::string("No display for a window: ") + SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        Log::Warning(std::string("The window cannot be opened: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        Log::Warning(std::string("No OpenGL 3.3 context: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    Screen::SetSize(w, h);
    float dpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_window), &dpi, nullptr, nullptr) == 0 && dpi > 0) Screen::SetDpi(dpi);
    return true;
}

void Window::Close() {
    if (_context) SDL_GL_DeleteContext(_context);
    _context = nullptr;
    if (_window) {
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    _window = nullptr;
}

void Window::OnPlatformEvent(const SDL_Event& e) {
    auto pause = [this](bool paused) {
        if (_paused == paused) return;
        _paused = paused;
        Application::NotifyPaused(paused);
    };
    switch (e.type) {
        case SDL_QUIT: Application::Quit(); break;
        case SDL_APP_WILLENTERBACKGROUND: pause(true); break;
        case SDL_APP_DIDENTERFOREGROUND: pause(false); break;
        case SDL_WINDOWEVENT:
            if (_window && e.window.windowID != SDL_GetWindowID(_window)) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_FOCUS_LOST: pause(true); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_FOCUS_GAINED: pause(false); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // The drawable size (high-DPI displays); the event's own size without a window.
                    int w = e.window.data1, h = e.window.data2;
                    if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
                    if (w > 0 && h > 0) Screen::SetSize(w, h);
                    break;
                }
                default: break;
            }
            break;
        default: break;
    }
}

void Window::OnPhase(Phase phase) {
    if (!_window) return;
    if (phase == Phase::Render) {
        glViewport(0, 0, Screen::Width(), Screen::Height());
        glClearColor(_clear.r, _clear.g, _clear.b, _clear.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (phase == Phase::Present) {
        SDL_GL_SwapWindow(_window);
    }
}

void Window::OnShutdownAfterWorld() { Close(); }

}  // namespace hearth
