#pragma once
// A fresh world with a 1280 x 720 screen, the record manager and helpers for services tests.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneObject.h"
#include "engine/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "persistence/UserDataManager.h"
#include "support/EngineFixture.h"

namespace chimney::testing {

class ServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::Screen::SetSize(1280, 720);
        UserDataManager::Instance();
    }
    // Commits the store and starts a fresh world on the same data folder.
    void Relaunch() {
        hearth::PlayerPrefs::Save();
        _canvas = nullptr;
        Restart();
        hearth::Screen::SetSize(1280, 720);
        UserDataManager::Instance();
    }
    bool Warned(const std::string& text) { return Logs().Contains(hearth::LogLevel::Warning, text); }
    // An offscreen window of that size with a camera clearing to the night blue; false where
    // there is no GL context (the caller skips).
    bool OpenWindow(int width, int height) {
        auto window = std::make_shared<hearth::Window>();
        hearth::WindowOptions o;
        o.title = "player services test";
        o.width = width;
        o.height = height;
        o.offscreen = true;
        o.vsync = false;
        if (!window->Open(o)) return false;
        hearth::Engine::AddSubsystem(window);
        hearth::RenderSystem::Get();
        hearth::Screen::SetSize(width, height);
        hearth::SceneObject* cam = hearth::SceneObject::Create("Camera");
        cam->SetTag("MainCamera");
        auto* camera = cam->AddComponent<hearth::Camera>();
        camera->SetClearFlags(hearth::CameraClearFlags::SolidColor);
        camera->SetBackgroundColor(hearth::Color(0.09f, 0.13f, 0.30f, 1));
        return true;
    }
    // The screen as it is now, also written as a picture for people to look at.
    std::unique_ptr<hearth::Texture2D> ReadScreen(const std::string& pictureName = "") {
        auto screen = std::make_unique<hearth::Texture2D>(1, 1, false);
        if (!hearth::RenderSystem::Get().ReadScreen(*screen)) return nullptr;
        if (!pictureName.empty()) {
            // Next to the test program: build/<preset>/tests/pictures.
            std::error_code ec;
            auto folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pictures";
            std::filesystem::create_directories(folder, ec);
            screen->WritePNG((folder / (pictureName + ".png")).string());
        }
        return screen;
    }
    hearth::SceneObject* Canvas() {
        if (!_canvas) _canvas = hearth::CreateCanvas("Canvas");
        return _canvas;
    }

private:
    hearth::SceneObject* _canvas = nullptr;
};

}  // namespace chimney::testing

using chimney::testing::ServicesTest;
