#include "engine/Gl.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace hearth::gl {

#define HEARTH_GL_DEFINE(type, name) type name = nullptr;
HEARTH_GL_FUNCTIONS(HEARTH_GL_DEFINE)
#undef HEARTH_GL_DEFINE

namespace {
uint64_t g_generation = 0;
uint64_t g_counter = 0;
Capabilities g_caps;
}  // namespace

Capabilities ParseCapabilities(const char* version, const std::vector<std::string>& extensions) {
    Capabilities caps;
    if (!version) return caps;
    const char* es = std::strstr(version, "OpenGL ES");
    const char* digits = version;
    if (es) {
        caps.api = Api::Es;
        digits = es + std::strlen("OpenGL ES");
        // "OpenGL ES-CM 1.1", "OpenGL ES 3.0": the number follows the first space.
        while (*digits && *digits != ' ') ++digits;
    }
    int major = 0, minor = 0;
    if (std::sscanf(digits, " %d.%d", &major, &minor) == 2 && major >= 0 && minor >= 0) {
        caps.major = major;
        caps.minor = minor;
    }
    if (caps.api == Api::Desktop) {
        caps.colorBufferFloat = caps.major >= 3;
    } else {
        // ES 3.2 made float colour targets core.
        caps.colorBufferFloat = caps.major > 3 || (caps.major == 3 && caps.minor >= 2);
        for (const auto& e : extensions)
            if (e == "GL_EXT_color_buffer_float") caps.colorBufferFloat = true;
    }
    return caps;
}

bool Load(const char** missing) {
#define HEARTH_GL_LOAD(type, name)                                              \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));           \
    if (!name) {                                                                \
        if (missing) *missing = "gl" #name;                                     \
        return false;                                                           \
    }
    HEARTH_GL_FUNCTIONS(HEARTH_GL_LOAD)
#undef HEARTH_GL_LOAD
    std::vector<std::string> extensions;
    GLint count = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* e = GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            extensions.emplace_back(reinterpret_cast<const char*>(e));
    g_caps = ParseCapabilities(reinterpret_cast<const char*>(GetString(GL_VERSION)), extensions);
    return true;
}

const Capabilities& Caps() { return g_caps; }

uint64_t Generation() { return g_generation; }
void BeginGeneration() { g_generation = ++g_counter; }
void EndGeneration() { g_generation = 0; }

}  // namespace hearth::gl
