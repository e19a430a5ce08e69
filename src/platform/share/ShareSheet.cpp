/*
 * Builds a share request through chained setters and hands it to whichever sheet is current. That
 * sheet sits in one function-local static: the first use fills it with the desktop sheet if none
 * was set, and a world reset empties it again.
 */
#include "platform/share/ShareSheet.h"

#include "engine/Reset.h"
#include "platform/share/DesktopShareSheet.h"

namespace chimney {

namespace {
struct Installed {
    std::shared_ptr<IShareSheet> sheet;
    bool resetRegistered = false;
};
Installed& TheInstalled() {
    static Installed installed;
    return installed;
}
}  // namespace

IShareSheet& ShareSheet::Get() {
    Installed& i = TheInstalled();
    if (!i.sheet) Set(std::make_shared<DesktopShareSheet>());
    return *i.sheet;
}

void ShareSheet::Set(std::shared_ptr<IShareSheet> sheet) {
    Installed& i = TheInstalled();
    i.sheet = std::move(sheet);
    // Registered once however often Set runs. The hook clears this flag along with the sheet, so
    // the first Set after a reset registers it anew.
    if (!i.resetRegistered) {
        i.resetRegistered = true;
        hearth::OnWorldReset([] {
            TheInstalled().sheet.reset();
            TheInstalled().resetRegistered = false;
        });
    }
}

NativeShare& NativeShare::SetSubject(std::string subject) {
    _request.subject = std::move(subject);
    return *this;
}
NativeShare& NativeShare::SetText(std::string text) {
    _request.text = std::move(text);
    return *this;
}
NativeShare& NativeShare::SetTitle(std::string title) {
    _request.title = std::move(title);
    return *this;
}
NativeShare& NativeShare::AddFile(std::string path, std::string mimeType) {
    _request.filePath = std::move(path);
    _request.mimeType = std::move(mimeType);
    return *this;
}
void NativeShare::Share() { ShareSheet::Get().Share(_request); }

void FakeShareSheet::Share(const ShareRequest& request) {
    Requests.push_back(request);
    if (OnShare) OnShare(request);
}

}  // namespace chimney
