#pragma once
// The OpenGL entry points the renderer uses, loaded through SDL once a context is current:
// the ones OpenGL 3.3 core and OpenGL ES 3.0 have in common, so the same renderer runs on
// either (no polygon modes, texture read-backs, double precision, geometry shaders or border
// clamping). What the current context is, and what it offers beyond that, is in Caps().
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hearth::gl {

#define HEARTH_GL_FUNCTIONS(X)                                                                       \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLGETERRORPROC, GetError) \
    X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable) X(PFNGLVIEWPORTPROC, Viewport)             \
    X(PFNGLSCISSORPROC, Scissor) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLGETSTRINGIPROC, GetStringi) \
    X(PFNGLCLEARSTENCILPROC, ClearStencil) X(PFNGLCLEARPROC, Clear) X(PFNGLDEPTHFUNCPROC, DepthFunc)   \
    X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLCOLORMASKPROC, ColorMask)                                  \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLCULLFACEPROC, CullFace)                    \
    X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLSTENCILFUNCPROC, StencilFunc) X(PFNGLSTENCILOPPROC, StencilOp) \
    X(PFNGLSTENCILMASKPROC, StencilMask) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                        \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                              \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)              \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)    \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                       \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor) X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)    \
    X(PFNGLDRAWELEMENTSPROC, DrawElements) X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)    \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                 \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                      \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                      \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)              \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                    \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                        \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)          \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)              \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLUNIFORM1IPROC, Uniform1i)                \
    X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM3FPROC, Uniform3f)  \
    X(PFNGLUNIFORM4FPROC, Uniform4f) X(PFNGLUNIFORM4FVPROC, Uniform4fv) X(PFNGLUNIFORM3FVPROC, Uniform3fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                     \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                    \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                      \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                        \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLREADPIXELSPROC, ReadPixels)                            \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)    \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                       \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLDRAWBUFFERSPROC, DrawBuffers)   \
    X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLFINISHPROC, Finish) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

#define HEARTH_GL_DECLARE(type, name) extern type name;
HEARTH_GL_FUNCTIONS(HEARTH_GL_DECLARE)
#undef HEARTH_GL_DECLARE

// What the current context speaks.
enum class Api : uint8_t { Desktop, Es };

struct Capabilities {
    Api api = Api::Desktop;
    int major = 0, minor = 0;  // the context's version (3.3 desktop, 3.0 and up on ES)
    // Floating-point colour targets can be drawn into: core on desktop OpenGL 3.x, an
    // extension (EXT_color_buffer_float) on ES 3.0. Without it float targets fall back to 8 bits.
    bool colorBufferFloat = false;
};

// Loads every entry point from the current context and reads its capabilities; false (naming
// the first missing one in `missing`) when the context lacks one.
bool Load(const char** missing);

// The current context's capabilities (as last loaded).
const Capabilities& Caps();
inline bool IsEs() { return Caps().api == Api::Es; }
// Reads the capabilities from a GL_VERSION text and the extension names (split out for tests:
// "OpenGL ES 3.2 Mesa ..." is ES 3.2, "4.5 (Core Profile) Mesa ..." desktop 4.5).
Capabilities ParseCapabilities(const char* version, const std::vector<std::string>& extensions);

// A number that changes whenever a context is made or dropped; 0 while there is none. GPU
// objects remember the generation they were made in: objects of an older one died with
// their context and are made again instead of being deleted.
uint64_t Generation();
// Call once a new context exists. Each call moves to a number not used before, so objects made
// under an earlier context no longer match.
void BeginGeneration();
// Call when the context is dropped. The generation reads 0 until the next BeginGeneration, which
// continues the count: after 1 comes 0, then 2.
void EndGeneration();

}  // namespace hearth::gl
