/*
 * Defines the entry point pointers, fills them from the current SDL context, and tracks which
 * context generation is live.
 */
#include "engine/Gl.h"

#include <SDL.h>

namespace hearth::gl {

#define HEARTH_GL_DEFINE(type, name) type name = nullptr;
HEARTH_GL_FUNCTIONS(HEARTH_GL_DEFINE)
#undef HEARTH_GL_DEFINE

namespace {
uint64_t g_generation = 0;
// Only ever counts up, so a number is not reused after EndGeneration has set the live one to 0:
// contexts get 1, 2, 3.
uint64_t g_counter = 0;
}  // namespace

bool Load(const char** missing) {
#define HEARTH_GL_LOAD(type, name)                                              \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));           \
    if (!name) {                                                                \
        if (missing) *missing = "gl" #name;                                     \
        return false;                                                           \
    }
    HEARTH_GL_FUNCTIONS(HEARTH_GL_LOAD)
#undef HEARTH_GL_LOAD
    return true;
}

uint64_t Generation() { return g_generation; }
void BeginGeneration() { g_generation = ++g_counter; }
void EndGeneration() { g_generation = 0; }

}  // namespace hearth::gl
