#pragma once
// One player on several installations, on the leaderboard screen: "Link a device" shows a
// one-time code (single use, 10 minutes) to type on the other installation; "Enter a code"
// takes such a code, makes this installation one of that player's and then offers the cloud
// sync (whose rules pick the longer played saved game); "Unlink this device" makes this
// installation a player of its own again. Only the desktop game service links devices.
//
// Buttons: "LinkDeviceButton", "EnterCodeButton" (leaderboard screen), "LinkJoinButton",
// "UnlinkButton", "LinkBackButton" (the link box); the field "LinkCodeField".
#include <functional>
#include <vector>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"

namespace chimney::app {

class DeviceLinkBox final : public hearth::Behaviour {
    HEARTH_COMPONENT(DeviceLinkBox)
public:
    hearth::Ref<hearth::Label> _title, _info, _code, _status;
    hearth::Ref<hearth::InputField> _field;
    hearth::Ref<hearth::Button> _join, _unlink;
    std::function<void()> _closeScreen;   // closes the screen the box is on
    // What the box stands over on its screen: hidden while the box is open, so nothing shows
    // through or is read under it.
    std::vector<hearth::Ref<hearth::SceneObject>> _covered;

    // Asks for a code and shows it.
    void ShowCode();
    // Shows the code entry.
    void ShowEntry();
    void Join();
    void Unlink();
    void Hide();
    const std::string& Shown() const { return _shownCode; }
    bool IsBusy() const { return _busy; }

private:
    void SetStatus(const std::string& text, bool warn = false);
    void Open();
    std::string _shownCode;
    bool _busy = false;
};

// Adds the two buttons to the leaderboard screen's panel and the box they open; `covered`
// is what of the panel lies under the box.
DeviceLinkBox* AttachDeviceLink(hearth::SceneObject* panel, std::function<void()> closeScreen,
                                std::vector<hearth::SceneObject*> covered);

}  // namespace chimney::app
