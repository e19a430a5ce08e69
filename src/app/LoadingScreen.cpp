#include "app/LoadingScreen.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/LoadingScene.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/render/Model.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTypes.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Widgets.h"

namespace chimney::app {

using namespace hearth;
namespace look = ui::look;

hearth::SceneObject* StartAssets::TakeModel(const std::string& name) {
    auto it = models.find(name);
    if (it == models.end()) return nullptr;
    SceneObject* t = it->second;
    models.erase(it);
    return IsAlive(t) ? t : nullptr;
}

void AddStartPreparation(ScenePreparation& preparation, const std::filesystem::path& assetsDir,
                         const std::shared_ptr<StartAssets>& into, bool models) {
    namespace fs = std::filesystem;
    for (auto& [name, t] : into->models)
        if (IsAlive(t)) World::Get().DestroyImmediate(t);
    into->models.clear();
    into->sounds.reset();
    std::vector<fs::path> files;
    std::error_code ec;
    if (models)
        for (fs::directory_iterator it(assetsDir / "models", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".glb") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        auto decoded = std::make_shared<std::shared_ptr<DecodedModel>>();
        const std::string path = file.string(), name = file.stem().string();
        preparation.Add(
            name, [decoded, path] { *decoded = DecodeModelFile(path); },
            [decoded, into, name] {
                if (*decoded) into->models[name] = BuildModel(**decoded);
            });
    }
    // The mixer is asked for its rate here, on the main thread; the clips decode and convert
    // on a worker.
    const int rate = Audio::Mixer()->OutputRate();
    auto sounds = std::make_shared<GameSounds>();
    const fs::path folder = assetsDir / "sounds";
    preparation.Add(
        "sounds", [sounds, folder, rate] { *sounds = LoadGameSounds(folder, rate); },
        [sounds, into] { into->sounds = std::move(*sounds); });
}

namespace {

// The night sky, top to bottom, as the street shows it.
std::shared_ptr<UiSprite> SkyGradient() {
    constexpr int H = 128;
    auto texture = std::make_shared<UiTexture>(1, H);
    const Color top(0.043f, 0.075f, 0.19f, 1), horizon(0.165f, 0.227f, 0.431f, 1);
    auto& pixels = texture->Pixels();
    for (int y = 0; y < H; ++y) {
        // Row 0 is the bottom.
        const Color c = Color::Lerp(horizon, top, static_cast<float>(y) / (H - 1));
        const Color32 p = Color32::From(c);
        pixels[static_cast<size_t>(y) * 4 + 0] = p.r;
        pixels[static_cast<size_t>(y) * 4 + 1] = p.g;
        pixels[static_cast<size_t>(y) * 4 + 2] = p.b;
        pixels[static_cast<size_t>(y) * 4 + 3] = 255;
    }
    texture->MarkChanged();
    return UiSprite::Create(texture);
}

void BuildLoadingScene() {
    SceneObject* canvas = CreateCanvas("Loading", {1280, 720}, 0.5f, 0);
    Image* sky = ui::MakeImage(canvas, "Sky", SkyGradient(), Colors::White);
    ui::Fill(sky->GetSceneObject());
    sky->SetRaycastTarget(false);

    SceneObject* middle = CreateUiObject("Middle", canvas);
    ui::Place(middle, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 300});
    Label* title = ui::MakeText(middle, "Title", "Chimney Drop", look::TITLE, TextAnchor::MiddleCenter, true);
    ui::Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, 0}, {0, 96}, {0.5f, 1});

    SceneObject* bar = CreateUiObject("Progress", middle);
    ui::Place(bar, {0, 0}, {1, 0}, {0, 40}, {-60, 30}, {0.5f, 0});
    Image* track = ui::MakeImage(bar, "Track", paint::MakePill(500, 30), look::TRACK);
    ui::Fill(track->GetSceneObject());
    Image* fill = ui::MakeImage(bar, "Fill", paint::MakePill(500, 30), look::ACCENT);
    ui::Fill(fill->GetSceneObject());
    fill->SetType(Image::Type::Filled);
    fill->SetFillMethod(Image::FillMethod::Horizontal);
    fill->SetFillAmount(0);
    Label* percent = ui::MakeText(middle, "Percent", "0%", look::NUMBER, TextAnchor::MiddleCenter, true);
    ui::Place(percent->GetSceneObject(), {0, 0}, {1, 0}, {0, 80}, {0, 56}, {0.5f, 0});
    percent->SetColor(look::WARM);

    auto* loading = canvas->AddComponent<LoadingScene>();
    loading->SetPercentImage(fill);
    loading->SetText(percent);
}

}  // namespace

void RegisterLoadingScene() { SceneManager::Register(LOADING_SCENE, BuildLoadingScene); }

}  // namespace chimney::app
