#pragma once
// A fresh world with a small offscreen window (SDL's offscreen driver on Mesa), a camera
// helper and pixel reads of the screen.
#include <gtest/gtest.h>

#include <memory>

#include "engine/SceneObject.h"
#include "engine/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"

namespace hearth::testing {

class RenderTest : public EngineTest {
protected:
    static constexpr int W = 96, H = 64;

    void SetUp() override {
        EngineTest::SetUp();
        auto window = std::make_shared<Window>();
        WindowOptions o;
        o.title = "render test";
        o.width = W;
        o.height = H;
        o.offscreen = true;
        o.vsync = false;
        if (!window->Open(o)) GTEST_SKIP() << "no GL context here";
        Engine::AddSubsystem(window);
        _window = window.get();
        RenderSystem::Get();
    }

    // A camera at `position` looking along +z, clearing to black.
    Camera* MakeCamera(const Vector3& position = {0, 0, -5}, bool orthographic = false) {
        SceneObject* o = SceneObject::Create("Camera");
        o->SetTag("MainCamera");
        o->GetTransform()->SetPosition(position);
        auto* c = o->AddComponent<Camera>();
        c->SetOrthographic(orthographic);
        c->SetClearFlags(CameraClearFlags::SolidColor);
        c->SetBackgroundColor(Colors::Black);
        return c;
    }

    // A light shining straight along +z (onto faces looking at the camera).
    Light* MakeLight(const Vector3& euler = {0, 0, 0}) {
        SceneObject* o = SceneObject::Create("Light");
        o->GetTransform()->SetEulerAngles(euler);
        auto* l = o->AddComponent<Light>();
        l->SetShadows(LightShadows::None);
        return l;
    }

    SceneObject* Cube(const Vector3& position, const Color& color, const char* shader = "Unlit/Color") {
        SceneObject* o = CreatePrimitive(PrimitiveType::Cube);
        o->GetTransform()->SetPosition(position);
        auto m = std::make_shared<Material>(shader);
        m->SetColor(color);
        o->GetComponent<MeshRenderer>()->SetSharedMaterial(m);
        return o;
    }

    // Draws a frame and reads the screen.
    Texture2D& Frame() {
        Step();
        _screen = std::make_unique<Texture2D>(1, 1, false);
        RenderSystem::Get().ReadScreen(*_screen);
        return *_screen;
    }
    Color Pixel(int x, int y) { return _screen->GetPixel(x, y); }

    // Whether a line of the level contains the fragment.
    bool LogHas(LogLevel level, std::string_view fragment) {
        for (const auto& t : Logs().Texts(level))
            if (t.find(fragment) != std::string::npos) return true;
        return false;
    }

    Window* _window = nullptr;
    std::unique_ptr<Texture2D> _screen;
};

inline void ExpectColorNear(const Color& actual, const Color& expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

}  // namespace hearth::testing

using hearth::testing::RenderTest;
