// The two contexts the renderer runs on, desktop OpenGL 3.3 core and OpenGL ES 3.0: what a
// context reports about itself, the first lines every shader stage gets, and every built-in
// shader compiling on both (Mesa's ES compiler refuses what ES lacks: a float without a
// precision, an int where a float belongs, desktop-only built-ins).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Gl.h"
#include "engine/Window.h"
#include "engine/render/Shader.h"
#include "support/EngineFixture.h"
#include "support/ScopedEnv.h"

using namespace hearth;

TEST(GlCapabilities, ReadFromTheVersionTextAndExtensions) {
    struct Case {
        const char* version;
        std::vector<std::string> extensions;
        gl::Api api;
        int major, minor;
        bool floatTargets;
    } cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", {}, gl::Api::Desktop, 4, 5, true},
        {"3.3.0 NVIDIA 535.1", {}, gl::Api::Desktop, 3, 3, true},
        {"OpenGL ES 3.0 V@415.0", {}, gl::Api::Es, 3, 0, false},  // a phone without float targets
        {"OpenGL ES 3.0 V@415.0", {"GL_OES_x", "GL_EXT_color_buffer_float"}, gl::Api::Es, 3, 0, true},
        {"OpenGL ES 3.2 Mesa 22.3.6", {}, gl::Api::Es, 3, 2, true},
        {"OpenGL ES-CM 1.1", {}, gl::Api::Es, 1, 1, false},
        {"OpenGL ES", {}, gl::Api::Es, 0, 0, false},  // no number: no version rather than a guess
        {"garbage", {}, gl::Api::Desktop, 0, 0, false},
    };
    for (const auto& c : cases) {
        const gl::Capabilities caps = gl::ParseCapabilities(c.version, c.extensions);
        EXPECT_EQ(caps.api, c.api) << c.version;
        EXPECT_EQ(caps.major, c.major) << c.version;
        EXPECT_EQ(caps.minor, c.minor) << c.version;
        EXPECT_EQ(caps.colorBufferFloat, c.floatTargets) << c.version;
    }
    EXPECT_EQ(gl::ParseCapabilities(nullptr, {}).major, 0);
}

TEST(StageHeader, VersionFirstAndPrecisionsOnlyOnEs) {
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment}) {
        const std::string desktop(StageHeader(stage, false)), es(StageHeader(stage, true));
        EXPECT_EQ(desktop, "#version 330 core\n");
        EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u);
        EXPECT_NE(es.find("precision highp float;"), std::string::npos);
    }
    // Shadow samplers have no default precision in ES fragment stages.
    EXPECT_NE(std::string(StageHeader(ShaderStage::Fragment, true)).find("sampler2DShadow"), std::string::npos);
}

class BothContexts : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _window = std::make_shared<Window>();
        WindowOptions o;
        o.width = 32;
        o.height = 32;
        o.offscreen = true;
        o.vsync = false;
        o.gles = GetParam();
        if (!_window->Open(o)) GTEST_SKIP() << "no GL context here";
        if (GetParam() && !_window->IsGles()) GTEST_SKIP() << "no OpenGL ES 3.0 context here";
        Engine::AddSubsystem(_window);
    }
    std::shared_ptr<Window> _window;
};

TEST_P(BothContexts, EveryBuiltInShaderCompilesInItsVariants) {
    EXPECT_EQ(gl::IsEs(), GetParam());
    const uint32_t variants[] = {
        0,
        VARIANT_TEXTURED | VARIANT_ALPHATEST,
        VARIANT_SKINNED | VARIANT_SHADOWS_SOFT | (3u << VARIANT_FOG_SHIFT),
        VARIANT_TEXTURED | VARIANT_SHADOWS_HARD | (1u << VARIANT_FOG_SHIFT),
        VARIANT_SKINNED | VARIANT_TEXTURED | (2u << VARIANT_FOG_SHIFT),
    };
    for (const std::string& name : Shader::Names())
        for (uint32_t v : variants) EXPECT_NE(Shader::Find(name)->Program(v), nullptr) << name << " variant " << v;
    EXPECT_EQ(Logs().Count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Gl, BothContexts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Es30" : "Desktop33"; });

// No GL library at all gives no window (the headless game then runs on the null renderer;
// tests/app/GlesPicturesTest.cpp has that and the driver without ES 3.0, which Mesa decides
// once per process).
class ContextFallback : public EngineTest {
protected:
    static WindowOptions EsOptions() {
        WindowOptions o;
        o.width = 16;
        o.height = 16;
        o.offscreen = true;
        o.vsync = false;
        o.gles = true;
        return o;
    }
    int Lines(std::string_view fragment) {
        int n = 0;
        for (const auto& t : Logs().Texts(LogLevel::Warning)) n += t.find(fragment) != std::string::npos;
        return n;
    }
};

TEST_F(ContextFallback, NoGlLibraryAtAllOpensNothingAndSaysWhy) {
    hearth::testing::ScopedEnv noEgl("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so");
    Window window;
    EXPECT_FALSE(window.Open(EsOptions()));
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(Lines("No OpenGL ES 3.0 context"), 1);
    EXPECT_EQ(gl::Generation(), 0u);
    // The same window tried again once the library is back opens as usual.
    noEgl.Restore();
    if (!window.Open(EsOptions())) GTEST_SKIP() << "no GL context here";
    EXPECT_TRUE(window.HasGlContext());
}
