#include "platform/share/DesktopShareSheet.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Reset.h"
#include "engine/render/Texture.h"
#include "engine/ui/ModalLayer.h"
#include "engine/ui/Reflow.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Placing.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"

// POSIX leaves this declaration to the program; it passes our own environment on to the viewer.
extern char** environ;

namespace chimney {

namespace fs = std::filesystem;
using namespace hearth;

namespace {

std::string (*g_filter)(const std::string&) = nullptr;
bool g_filterResetRegistered = false;

std::string Tr(const std::string& text) { return g_filter ? g_filter(text) : text; }

Label* MakeLabel(SceneObject* parent, const char* name, const std::string& text, float size, bool bold, Color color) {
    SceneObject* o = CreateUiObject(name, parent);
    auto* label = o->AddComponent<Label>();
    label->SetFontSize(size);
    label->SetAlignment(TextAnchor::MiddleCenter);
    label->SetColor(color);
    label->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    label->SetRichText(false);
    label->SetRaycastTarget(false);
    if (bold) label->SetStyle(FontStyle::Bold);
    label->SetText(text);
    label->SetShrinkToFit(true, std::max(12.0f, std::round(size * 0.6f)));  // never spills out of its box
    return label;
}

Button* MakeButton(SceneObject* parent, const char* name, const std::string& caption, Color color, Vector2 position,
                   Vector2 size) {
    SceneObject* o = CreateUiObject(name, parent);
    Place(o, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    auto* image = o->AddComponent<Image>();
    image->SetSprite(UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 0, 1), Vector4(22)));
    image->SetType(Image::Type::Sliced);
    image->SetColor(color);
    auto* button = o->AddComponent<Button>();
    button->SetTargetGraphic(image);
    Label* label = MakeLabel(o, "Label", caption, 24, true, Colors::White);
    Place(label->GetSceneObject(), {0, 0}, {1, 1}, {0, 0}, {-16, 0});
    return button;
}

// The format with its first "{0}" replaced by the value.
std::string FillIn(std::string format, const std::string& value) {
    const size_t at = format.find("{0}");
    // A translation without the placeholder still shows the value: "Saved" with "/tmp/a.png" gives
    // "Saved /tmp/a.png".
    return at == std::string::npos ? format + " " + value : format.replace(at, 3, value);
}

std::string Timestamp() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    // The result goes into a file name, so the time has hyphens where colons would be refused by
    // some file systems. Its 19 characters and the terminator fit the buffer.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H-%M-%S", &local);
    return buffer;
}

}  // namespace

void DesktopShareSheet::SetTextFilter(std::string (*filter)(const std::string&)) {
    g_filter = filter;
    // One hook is enough however often the filter changes; the hook clears the flag so that a
    // filter set after the reset is dropped at the next one.
    if (!g_filterResetRegistered) {
        g_filterResetRegistered = true;
        OnWorldReset([] {
            g_filter = nullptr;
            g_filterResetRegistered = false;
        });
    }
}

// ---- targets

fs::path DesktopShareSheet::PicturesFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, and the empty path then marks that no home is known.
    const fs::path homeDir = home && *home ? fs::path(home) : fs::path();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path config = configHome && *configHome ? fs::path(configHome) : homeDir / ".config";
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        // XDG_PICTURES_DIR="$HOME/Pictures" (an absolute path or one below $HOME)
        const std::string prefix = "XDG_PICTURES_DIR=\"";
        // The prefix test comes first, so back() is never called on an empty line.
        if (!line.starts_with(prefix) || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.starts_with("$HOME")) {
            if (homeDir.empty()) break;
            // Skips the five characters of "$HOME": with HOME=/home/a, "$HOME/Images" becomes
            // "/home/a/Images".
            value = homeDir.string() + value.substr(5);
        }
        // A value that is not absolute is passed over and the search goes on; if no line fits, the
        // answer is Pictures below the home folder.
        if (!value.empty() && value[0] == '/') return fs::path(value);
    }
    return homeDir.empty() ? fs::path() : homeDir / "Pictures";
}

std::optional<fs::path> DesktopShareSheet::SaveToPictures(const fs::path& file) {
    const fs::path folder = PicturesFolder();
    if (folder.empty()) {
        Log::Error("Share sheet: no pictures folder (HOME is not set)");
        return std::nullopt;
    }
    std::error_code ec;
    // A failure here is not tested on its own; the copy below then fails and logs the reason.
    fs::create_directories(folder, ec);
    const std::string stem = "Chimney Drop " + Timestamp();
    for (int n = 1; n < 1000; ++n) {
        // The first try has no number, the next ends in " (2)", and the last in " (999)".
        fs::path target = folder / (n == 1 ? stem + ".png" : stem + " (" + std::to_string(n) + ").png");
        if (fs::exists(target, ec)) continue;
        // Never over an existing file: a name taken meanwhile is skipped.
        if (fs::copy_file(file, target, fs::copy_options::none, ec)) return target;
        // The name was free at the check above but taken before the copy, so the next number is
        // tried. Other errors would recur with each name and end the search.
        if (ec == std::errc::file_exists) continue;
        Log::Error("Share sheet: the picture could not be saved to " + target.string() + " (" + ec.message() + ")");
        return std::nullopt;
    }
    Log::Error("Share sheet: no free file name in " + folder.string());
    return std::nullopt;
}

bool DesktopShareSheet::CopyText(const std::string& text) {
    // The clipboard belongs to SDL's video part, so it is not touched while that is not
    // initialised.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_SetClipboardText(text.c_str()) != 0) {
        Log::Error(std::string("Share sheet: the clipboard is not available: ") + SDL_GetError());
        return false;
    }
    return true;
}

bool DesktopShareSheet::OpenWithDefaultViewer(const fs::path& file) {
    // The viewer is started without a shell, the path as one argument.
    std::string program = "xdg-open";
    std::string path = file.string();
    // The argument list takes writable char pointers, hence the local strings, and must end with a
    // null pointer.
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Log::Error("Share sheet: xdg-open could not be started");
        return false;
    }
    // Waits for the viewer to exit so it does not stay behind as a zombie process, on a thread of
    // its own so the game does not stall. The true returned below means only that xdg-open
    // started, not that the picture was shown.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// ---- the sheet

void DesktopShareSheet::Close() {
    // The panel may already be gone, in which case only the reference is cleared.
    if (SceneObject* panel = _panel.Get()) Destroy(panel);
    _panel = {};
}

void DesktopShareSheet::Share(const ShareRequest& request) {
    Close();
    _request = request;
    SceneObject* canvas = CreateCanvas("ShareSheet", {1280, 720}, 0.5f, 200);
    _panel = Ref<SceneObject>(canvas);
    SceneObject* veil = CreateUiObject("Veil", canvas);
    Place(veil, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    veil->AddComponent<Image>()->SetColor({0.0f, 0.02f, 0.08f, 0.6f});

    SceneObject* box = CreateUiObject("Panel", canvas);
    Place(box, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {820, 600});
    // Portrait: narrower and taller, the three targets one under another.
    Reflow::Add(*box, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {680, 860}, {0.5f, 0.5f}});
    auto* back = box->AddComponent<Image>();
    back->SetSprite(UiSprite::Create(UiTexture::MakeRoundedRect(64, 18, 2.5f, 0.78f), Vector4(22)));
    back->SetType(Image::Type::Sliced);
    back->SetColor({0.043f, 0.075f, 0.19f, 0.98f});

    Label* title = MakeLabel(box, "Title", request.title.empty() ? Tr("Share") : request.title, 36, true,
                             {1.0f, 0.77f, 0.42f, 1});
    Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, -40}, {-40, 56});

    if (auto picture = Texture2D::Load(request.filePath, false)) {
        SceneObject* frame = CreateUiObject("Picture", box);
        const float h = 250, w = picture->Height() > 0 ? h * static_cast<float>(picture->Width()) / static_cast<float>(picture->Height()) : h;
        Place(frame, {0.5f, 1}, {0.5f, 1}, {0, -80 - h / 2}, {std::min(w, 740.0f), h});
        const float narrowW = std::min(w, 620.0f), narrowH = w > 0 ? h * narrowW / w : h;
        Reflow::Add(*frame, {{0.5f, 1}, {0.5f, 1}, {0, -80 - narrowH / 2}, {narrowW, narrowH}, {0.5f, 0.5f}});
        frame->AddComponent<RawImage>()->SetTexture(UiTexture::Wrap(picture));
    }
    const bool subjectShown = !request.subject.empty() && request.subject != request.title;
    const std::string shown = !subjectShown ? request.text
                              : request.text.empty()  ? request.subject
                                                      : request.subject + "\n" + request.text;
    Label* text = MakeLabel(box, "Text", shown, 22, false, {0.72f, 0.78f, 0.92f, 1});
    text->SetWrap(true);
    Place(text->GetSceneObject(), {0, 1}, {1, 1}, {0, -380}, {-60, 56});
    Reflow::Add(*text->GetSceneObject(), {{0, 1}, {1, 1}, {0, -380}, {-60, 64}, {0.5f, 0.5f}});

    const Color primary{0.86f, 0.20f, 0.22f, 1}, secondary{0.16f, 0.23f, 0.43f, 1};
    Button* save = MakeButton(box, "SaveToPicturesButton", Tr("Save to Pictures"), primary, {-260, -190}, {240, 76});
    Button* copy = MakeButton(box, "CopyTextButton", Tr("Copy text"), secondary, {0, -190}, {240, 76});
    Button* open = MakeButton(box, "OpenPictureButton", Tr("Open picture"), secondary, {260, -190}, {240, 76});
    Button* cancel = MakeButton(box, "CancelButton", Tr("Cancel"), secondary, {330, 255}, {140, 56});
    Reflow::Add(*save->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {440, 76}, {0.5f, 0.5f}});
    Reflow::Add(*copy->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -130}, {440, 76}, {0.5f, 0.5f}});
    Reflow::Add(*open->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -220}, {440, 76}, {0.5f, 0.5f}});
    Reflow::Add(*cancel->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -310}, {440, 64}, {0.5f, 0.5f}});
    _status = Ref<Label>(MakeLabel(box, "Status", "", 20, false, {0.24f, 1.0f, 0.43f, 1}));
    Place(_status->GetSceneObject(), {0, 0}, {1, 0}, {0, 40}, {-40, 36});

    const std::string file = request.filePath;
    const std::string shareText = shown;
    save->OnClick.AddCallable(
        [this, file] {
            auto saved = SaveToPictures(file);
            if (Label* s = _status.Get()) s->SetText(saved ? FillIn(Tr("Saved to {0}"), saved->string()) : Tr("Could not share the picture"));
        },
        save);
    copy->OnClick.AddCallable(
        [this, shareText] {
            const bool ok = CopyText(shareText);
            if (Label* s = _status.Get()) s->SetText(ok ? Tr("Copied to the clipboard") : Tr("Could not share the picture"));
        },
        copy);
    open->OnClick.AddCallable(
        [this, file] {
            if (!OpenWithDefaultViewer(file))
                if (Label* s = _status.Get()) s->SetText(Tr("Could not share the picture"));
        },
        open);
    cancel->OnClick.AddCallable([this] { Close(); }, cancel);
    canvas->AddComponent<ModalLayer>()->AddCloseButton(cancel);  // the sheet owns the keys; Escape cancels
}

}  // namespace chimney
