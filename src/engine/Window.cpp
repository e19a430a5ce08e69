#include "engine/Window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "engine/Application.h"
#include "engine/Gl.h"
#include "engine/Log.h"

namespace hearth {

namespace {

// Keeps the GL driver's libraries loaded for the rest of the process once a context has used
// them: the next window (a test's, a restart's) does not load the driver again, and memory
// the driver keeps for itself stays attributable to it.
void PinGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name. Returning 0 goes on to the next
            // library; any other value would end the walk.
            if (!name || !*name) return 0;
            if (std::strstr(name, "/dri/") || std::strstr(name, "mesa") || std::strstr(name, "gallium") ||
                std::strstr(name, "LLVM") || std::strstr(name, "libGLX") || std::strstr(name, "libEGL") ||
                std::strstr(name, "glapi")) {
                // RTLD_NOLOAD finds a library only if it is already loaded, and RTLD_NODELETE then
                // keeps it from being unloaded. The handle itself is not needed afterwards.
                if (void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) (void)h;
            }
            return 0;
        },
        nullptr);
}

}  // namespace

Window::~Window() { Close(); }

bool Window::Open(const WindowOptions& options) {
    if (_window) return true;
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Warning(std::string("No display for a window: ") + SDL_GetError());
        return false;
    }
    _videoUp = true;
    const int w = std::clamp(options.width, 1, 8192), h = std::clamp(options.height, 1, 8192);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
    _gles = options.gles;
    std::string why;
    if (_gles && !MakeWindowAndContext(options.title, w, h, flags, true, why)) {
        Log::Warning("No OpenGL ES 3.0 context (" + why + "); desktop OpenGL 3.3 instead");
        _gles = false;
    }
    if (!_gles && !MakeWindowAndContext(options.title, w, h, flags, false, why)) {
        Log::Warning(why);
        Close();
        return false;
    }
    gl::BeginGeneration();
    PinGlDriver();
    SetVSync(options.vsync);
    if (options.fullScreen) SetFullScreen(true);
    UpdateScreenSize();
    float dpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_window), &dpi, nullptr, nullptr) == 0 && dpi > 0) Screen::SetDpi(dpi);
    // ES versions read "OpenGL ES 3.2 Mesa ..." already.
    Log::Info(std::string(_gles ? "" : "OpenGL ") + reinterpret_cast<const char*>(gl::GetString(GL_VERSION)) + " on " +
              reinterpret_cast<const char*>(gl::GetString(GL_RENDERER)) + " (" + SDL_GetCurrentVideoDriver() + ")");
    return true;
}

bool Window::MakeWindowAndContext(const std::string& title, int w, int h, unsigned flags, bool gles, std::string& why) {
    // The window's pixel format is chosen for the profile asked: a retry with another profile
    // starts from a fresh window. The GL library stays: SDL makes desktop contexts through EGL
    // as well, when EGL is what it loaded for ES.
    if (_window) {
        SDL_DestroyWindow(_window);
        _window = nullptr;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!_window) {
        why = std::string("The window cannot be opened: ") + SDL_GetError();
        return false;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        why = std::string(gles ? "no context: " : "No OpenGL 3.3 context: ") + SDL_GetError();
        return false;
    }
    const char* missing = nullptr;
    if (!gl::Load(&missing)) {
        why = std::string(gles ? "" : "The OpenGL context ") + "lacks " + (missing ? missing : "an entry point");
    } else if (gl::IsEs() != gles || (gles && gl::Caps().major < 3)) {
        // Asked for ES 3.0, given something else (an older ES, or a desktop context).
        why = std::string("the driver made ") + reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    } else {
        return true;
    }
    SDL_GL_DeleteContext(_context);
    _context = nullptr;
    return false;
}

void Window::Close() {
    if (_context) {
        gl::EndGeneration();
        SDL_GL_DeleteContext(_context);
    }
    _context = nullptr;
    if (_window) SDL_DestroyWindow(_window);
    _window = nullptr;
    if (_videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    _videoUp = false;
}

void Window::UpdateScreenSize() {
    if (!_window) return;
    int w = 0, h = 0;
    // The drawable size is in pixels and can exceed the window size: 800 × 600 at double density
    // gives 1600 × 1200. The window size serves when no drawable size is reported.
    SDL_GL_GetDrawableSize(_window, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(_window, &w, &h);
    if (w > 0 && h > 0) Screen::SetSize(w, h);
}

void Window::SetFullScreen(bool fullScreen) {
    if (!_window) return;
    if (SDL_SetWindowFullscreen(_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("Full screen cannot be switched: ") + SDL_GetError());
        return;
    }
    // Changes only after a successful switch, so the F11 toggle keeps working from the real state.
    _fullScreen = fullScreen;
    UpdateScreenSize();
}

void Window::SetVSync(bool vsync) {
    // Kept even without a context, where there is no swap interval to set yet.
    _vsync = vsync;
    if (!_context) return;
    // Adaptive sync first, then plain; drivers without either just present.
    if (vsync && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

void Window::SetSize(int width, int height) {
    if (!_window) return;
    SDL_SetWindowSize(_window, std::clamp(width, 1, 8192), std::clamp(height, 1, 8192));
    UpdateScreenSize();
}

void Window::OnPlatformEvent(const SDL_Event& e) {
    auto pause = [this](bool paused) {
        // Minimising can also bring a loss of focus. This check lets the first event notify the
        // application and drops the second, and likewise on the way back.
        if (_paused == paused) return;
        _paused = paused;
        Application::NotifyPaused(paused);
    };
    switch (e.type) {
        case SDL_QUIT: Application::Quit(); break;
        case SDL_APP_WILLENTERBACKGROUND: pause(true); break;
        case SDL_APP_DIDENTERFOREGROUND: pause(false); break;
        case SDL_KEYDOWN:
            // Key repeats are skipped, or holding F11 would flip the mode over and over.
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) SetFullScreen(!_fullScreen);
            break;
        case SDL_WINDOWEVENT:
            // Events of other windows are ignored. Without a window of its own, this object
            // accepts them all.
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
    if (!_window || !_context) return;
    if (phase == Phase::Render && _clears) {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Viewport(0, 0, Screen::Width(), Screen::Height());
        gl::ClearColor(_clear.r, _clear.g, _clear.b, _clear.a);
        // Clearing obeys the write masks, so a mask left closed by earlier drawing would keep old
        // stencil or depth values in the new frame.
        gl::StencilMask(0xff);
        gl::DepthMask(GL_TRUE);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else if (phase == Phase::Present) {
        SDL_GL_SwapWindow(_window);
    }
}

void Window::OnShutdownAfterWorld() { Close(); }

}  // namespace hearth
