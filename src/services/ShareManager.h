#pragma once
// Sharing a picture of the game through the share sheet. The picture is a capture of the
// screen, a given texture, or what the share camera renders into its target with the share
// panel shown; it is written as "ScreenShot.png" in the persistent data folder (an earlier one
// is deleted first) and handed to the sheet with a subject, a text and a title as "image/png".
// A capture that fails (no drawing context) is logged and the share is dropped.
#include <filesystem>
#include <string>

#include "core/MonoSingleton.h"
#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Selectable.h"

namespace chimney {

class ShareManager final : public MonoSingleton<ShareManager> {
    HEARTH_COMPONENT(ShareManager)

public:
    static constexpr const char* SCREEN_SHOT_NAME = "ScreenShot.png";
    static constexpr const char* MIME_TYPE = "image/png";

    hearth::Ref<hearth::SceneObject> _sharePanel;
    hearth::Ref<hearth::Camera> _shareCamera;
    hearth::RenderTexturePtr _renderTexture;

    static std::filesystem::path ScreenShotPath();

    void ShareScreenshot(const std::string& subject, const std::string& text, const std::string& title);
    // The caller's texture stays the caller's.
    void ShareImage(hearth::Texture& texture, const std::string& subject, const std::string& text, const std::string& title);
    void ShareCameraImage(const std::string& subject, const std::string& text, const std::string& title);

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_sharePanel", _sharePanel)("_shareCamera", _shareCamera)("_renderTexture", _renderTexture);
    }

private:
    // How a picture's write on the worker pool ended, as its answer on the main thread said.
    struct Written {
        bool done = false;
        bool ok = false;
    };
    // Shares the picture once its write has answered that it succeeded (never on the file's
    // mere existence: an old picture that could not be deleted, or a write not yet answered).
    hearth::Routine ShareWhenWritten(std::filesystem::path path, std::string subject, std::string text, std::string title,
                                     std::shared_ptr<Written> written);
    // Starts the PNG write of the texture on the worker pool; false when it cannot be read.
    static bool WritePng(hearth::Texture& texture, const std::filesystem::path& path, std::shared_ptr<Written> written);
    static void WritePixels(int width, int height, std::vector<hearth::Color32> pixels,
                            const std::filesystem::path& path, std::shared_ptr<Written> written);
    static void DeleteOld(const std::filesystem::path& path);
};

// Shares a screen capture when its button is pressed. Subject, text and title are keys of the
// translation tables (or plain texts); `{0}` in the text takes `_textArgument`.
class ShareScreenShotButton final : public hearth::Component {
    HEARTH_COMPONENT(ShareScreenShotButton)

public:
    std::string _subject, _text, _title;
    std::string _textArgument;
    hearth::Ref<hearth::Button> _button;
    void DeclareFields(hearth::FieldList& f) override {
        f("_subject", _subject)("_text", _text)("_title", _title)("_textArgument", _textArgument)("_button", _button);
    }
    void HandleClick();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
};

}  // namespace chimney
