#pragma once
// The desktop's share sheet, drawn by the game over everything: the picture, the text, and
// real targets: save a copy into the user's pictures folder (XDG), copy the text to the
// clipboard, open the picture with the desktop's default viewer. Cancel or a target closes it.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Label.h"
#include "platform/share/ShareSheet.h"

namespace chimney {

class DesktopShareSheet final : public IShareSheet {
public:
    void Share(const ShareRequest& request) override;

    // Texts shown on the sheet pass through this filter (the game installs its translation).
    static void SetTextFilter(std::string (*filter)(const std::string&));

    // The shown sheet's root object, or null.
    hearth::SceneObject* Panel() const { return _panel.Get(); }
    void Close();

    // The targets, also usable on their own. Each answers what it did for the status line.
    // A copy of the file in the pictures folder, under a name not yet taken; the path or nothing.
    static std::optional<std::filesystem::path> SaveToPictures(const std::filesystem::path& file);
    static bool CopyText(const std::string& text);
    static bool OpenWithDefaultViewer(const std::filesystem::path& file);
    // $XDG_PICTURES_DIR from user-dirs.dirs, else ~/Pictures.
    static std::filesystem::path PicturesFolder();

private:
    hearth::Ref<hearth::SceneObject> _panel;
    hearth::Ref<hearth::Label> _status;
    ShareRequest _request;
};

}  // namespace chimney
