#include "services/ShareManager.h"

#include "engine/Application.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/render/RenderSystem.h"
#include "platform/share/ShareSheet.h"
#include "services/LocalizeManager.h"
#include "toolbox/helpers/HelperTexture.h"

namespace chimney {

namespace fs = std::filesystem;

fs::path ShareManager::ScreenShotPath() { return fs::path(hearth::Application::PersistentDataPath()) / SCREEN_SHOT_NAME; }

// Must run before a new picture is requested: ShareWhenWritten only tests that the path exists, so
// a leftover file would be shared in place of the new one. A missing file is no error, and a
// failed removal is logged without stopping the share.
void ShareManager::DeleteOld(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::remove(path, ec))
        hearth::Log::Error("ShareManager: the old picture could not be deleted: " + ec.message());
}

bool ShareManager::WritePng(hearth::Texture& texture, const fs::path& path, std::shared_ptr<Written> written) {
    const int w = texture.Width(), h = texture.Height();
    std::vector<hearth::Color32> pixels;
    if (auto* plain = dynamic_cast<hearth::Texture2D*>(&texture)) {
        pixels = plain->GetPixels32();
    } else {
        // A texture without pixels on the CPU (a render target) is read into a copy first.
        hearth::Texture2D copy(w, h, false);
        auto* target = dynamic_cast<hearth::RenderTexture*>(&texture);
        if (!target || !hearth::RenderSystem::Get().ReadTargetPixels(target, copy, 0, 0, w, h, 0, 0)) {
            hearth::Log::Error("ShareManager: the texture cannot be read");
            return false;
        }
        pixels = copy.GetPixels32();
    }
    WritePixels(w, h, std::move(pixels), path, std::move(written));
    return true;
}

void ShareManager::WritePixels(int width, int height, std::vector<hearth::Color32> pixels, const fs::path& path,
                               std::shared_ptr<Written> written) {
    // Encoded and written on the worker pool, so a large picture never holds up a frame; the
    // share waits for the file. Its folder (the persistent data folder) may not exist yet.
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    HelperTexture::SavePixelsAsync(width, height, std::move(pixels), path.string(), [written](bool ok) {
        written->done = true;
        written->ok = ok;
        if (!ok) hearth::Log::Error("ShareManager: the picture could not be written; nothing is shared");
    });
}

void ShareManager::ShareScreenshot(const std::string& subject, const std::string& text, const std::string& title) {
    const fs::path path = ScreenShotPath();
    DeleteOld(path);
    auto written = std::make_shared<Written>();
    // The frame's pixels are read on the main thread after it has drawn; the PNG is encoded
    // and written on the worker pool.
    hearth::RenderSystem::Get().CaptureScreenPixels(
        [written, path](bool ok, int width, int height, std::vector<hearth::Color32> pixels) {
            if (!ok) {
                written->done = true;
                hearth::Log::Error("ShareManager: the screen could not be captured; nothing is shared");
                return;
            }
            WritePixels(width, height, std::move(pixels), path, written);
        });
    StartRoutine(ShareWhenWritten(path, subject, text, title, written));
}

void ShareManager::ShareImage(hearth::Texture& texture, const std::string& subject, const std::string& text,
                              const std::string& title) {
    const fs::path path = ScreenShotPath();
    DeleteOld(path);
    auto written = std::make_shared<Written>();
    if (!WritePng(texture, path, written)) return;
    StartRoutine(ShareWhenWritten(path, subject, text, title, written));
}

void ShareManager::ShareCameraImage(const std::string& subject, const std::string& text, const std::string& title) {
    hearth::Camera* camera = _shareCamera.Get();
    if (!camera || !_renderTexture) {
        hearth::Log::Error("ShareManager: no share camera or render target");
        return;
    }
    hearth::SceneObject* panel = _sharePanel.Get();
    if (panel) panel->SetActive(true);
    camera->Render();
    hearth::RenderTexture* previous = hearth::RenderTexture::Active();
    hearth::RenderTexture::SetActive(_renderTexture.get());
    hearth::Texture2D picture(_renderTexture->Width(), _renderTexture->Height(), false);
    const bool read = hearth::ReadPixels(picture, 0, 0, _renderTexture->Width(), _renderTexture->Height(), 0, 0);
    picture.Apply(false);
    hearth::RenderTexture::SetActive(previous);
    if (panel) panel->SetActive(false);
    const fs::path path = ScreenShotPath();
    DeleteOld(path);
    if (!read) {
        hearth::Log::Error("ShareManager: the share camera's picture cannot be read");
        return;
    }
    auto written = std::make_shared<Written>();
    WritePixels(picture.Width(), picture.Height(), picture.GetPixels32(), path, written);
    StartRoutine(ShareWhenWritten(path, subject, text, title, written));
}

hearth::Routine ShareManager::ShareWhenWritten(fs::path path, std::string subject, std::string text, std::string title,
                                               std::shared_ptr<Written> written) {
    while (!written->done) co_await hearth::NextFrame();
    if (!written->ok) co_return;
    NativeShare().SetSubject(subject).SetText(text).SetTitle(title).AddFile(path.string(), MIME_TYPE).Share();
}

// ---- the button

void ShareScreenShotButton::OnCreated() {
    // A button already set in the fields wins over the one on the same object.
    if (!_button) _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
}

void ShareScreenShotButton::OnEnabled() {
    if (hearth::Button* b = _button.Get()) b->OnClick.Add(this, &ShareScreenShotButton::HandleClick);
}

void ShareScreenShotButton::OnDisabled() {
    if (hearth::Button* b = _button.Get()) b->OnClick.Remove(this, &ShareScreenShotButton::HandleClick);
}

void ShareScreenShotButton::HandleClick() {
    ShareManager* manager = ShareManager::Instance();
    if (!manager) return;
    auto tr = [](const std::string& s) { return LocalizeManager::TranslateQuietly(s); };
    std::string text = tr(_text);
    if (!_textArgument.empty()) text = hearth::Format(text, _textArgument);
    manager->ShareScreenshot(tr(_subject), text, tr(_title));
}

}  // namespace chimney
