#include "app/DeviceLinkScreens.h"

#include "engine/Log.h"
#include "engine/ui/UiSystem.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "platform/gameservices/GameServices.h"
#include "platform/ui/Widgets.h"
#include "services/LocalizeManager.h"

namespace chimney::app {

using hearth::Button;
using hearth::Label;
using hearth::Ref;
using hearth::SceneObject;
using hearth::TextAnchor;

namespace {
// The installed plugin, when it links devices.
IGameServices* Links() {
    IGameServices& services = GameServices::Get();
    return services.SupportsDeviceLinks() ? &services : nullptr;
}

// The box's texts are set as it opens and as answers arrive, in the player's language.
std::string LinkText(const std::string& text) { return text.empty() ? text : LocalizeManager::Translate(text); }
}  // namespace

void DeviceLinkBox::SetStatus(const std::string& text, bool warn) {
    if (Label* s = _status.Get()) {
        s->SetText(LinkText(text));
        s->SetColor(warn ? ui::look::WARM : ui::look::MUTED);
    }
}

void DeviceLinkBox::Open() {
    GetSceneObject()->SetActive(true);
    for (const Ref<SceneObject>& covered : _covered)
        if (SceneObject* o = covered.Get()) o->SetActive(false);
}

void DeviceLinkBox::ShowCode() {
    Open();
    if (Label* t = _title.Get()) t->SetText(LinkText("Link a device"));
    if (Label* i = _info.Get())
        i->SetText(LinkText("On your other device open the leaderboard and choose “Enter a code”. Then type this code there: it works once and for 10 minutes only."));
    if (Label* c = _code.Get()) {
        c->GetSceneObject()->SetActive(true);
        c->SetText("");
    }
    if (hearth::InputField* f = _field.Get()) f->GetSceneObject()->SetActive(false);
    for (Button* b : {_join.Get(), _unlink.Get()})
        if (b) b->GetSceneObject()->SetActive(false);
    _shownCode.clear();
    IGameServices* services = Links();
    if (!services || !services->IsAuthenticated()) {
        SetStatus("Sign in first: this device is not signed in", true);
        return;
    }
    SetStatus("Asking the server for a code");
    _busy = true;
    Ref<DeviceLinkBox> self(this);
    services->RequestLinkCode([self](std::optional<DeviceLinkCode> code) {
        DeviceLinkBox* box = self.Get();
        if (!box) return;
        box->_busy = false;
        if (!code) {
            box->SetStatus("No code now: the game server did not answer", true);
            return;
        }
        box->_shownCode = code->Code;
        if (Label* c = box->_code.Get()) c->SetText(code->Code);
        box->SetStatus("Both devices then play as you with the same cloud save");
    });
}

void DeviceLinkBox::ShowEntry() {
    Open();
    if (Label* t = _title.Get()) t->SetText(LinkText("Enter a code"));
    if (Label* i = _info.Get())
        i->SetText(LinkText("Type the code that “Link a device” shows on your other device. This device then plays as that player."));
    if (Label* c = _code.Get()) c->GetSceneObject()->SetActive(false);
    if (hearth::InputField* f = _field.Get()) {
        f->GetSceneObject()->SetActive(true);
        f->SetText("");
    }
    for (Button* b : {_join.Get(), _unlink.Get()})
        if (b) b->GetSceneObject()->SetActive(true);
    SetStatus(Links() ? "" : "Linking needs the game's own server", !Links());
}

void DeviceLinkBox::Join() {
    IGameServices* services = Links();
    hearth::InputField* field = _field.Get();
    if (!services || !field || _busy) return;
    if (field->Text().empty()) {
        SetStatus("Type the code first", true);
        return;
    }
    SetStatus("Linking");
    _busy = true;
    Ref<DeviceLinkBox> self(this);
    services->LinkWithCode(field->Text(), [self](DeviceLinkStatus status) {
        DeviceLinkBox* box = self.Get();
        if (!box) return;
        box->_busy = false;
        using S = DeviceLinkStatus;
        switch (status) {
            case S::Linked: {
                box->SetStatus("Linked: this device plays as the same player");
                // The cloud sync's question: the longer played saved game wins.
                box->Hide();
                if (box->_closeScreen) box->_closeScreen();
                if (CloudSyncManager* sync = CloudSyncManager::Instance()) sync->ManualSync();
                break;
            }
            case S::WrongCode: box->SetStatus("That code is wrong or has been used or has expired", true); break;
            case S::TooManyAttempts: box->SetStatus("Too many wrong codes: try again in 10 minutes", true); break;
            case S::NetworkError: box->SetStatus("No connection to the game server", true); break;
            case S::Failed: box->SetStatus("The game server refused the link", true); break;
        }
    });
}

void DeviceLinkBox::Unlink() {
    IGameServices* services = Links();
    if (!services || _busy) return;
    if (!services->IsAuthenticated()) {
        SetStatus("Sign in first: this device is not signed in", true);
        return;
    }
    _busy = true;
    Ref<DeviceLinkBox> self(this);
    services->Unlink([self](bool ok) {
        DeviceLinkBox* box = self.Get();
        if (!box) return;
        box->_busy = false;
        if (!ok) {
            box->SetStatus("Not unlinked: this is the player's only device", true);
            return;
        }
        box->SetStatus("This device now plays as a player of its own");
    });
}

void DeviceLinkBox::Hide() {
    GetSceneObject()->SetActive(false);
    for (const Ref<SceneObject>& covered : _covered)
        if (SceneObject* o = covered.Get()) o->SetActive(true);
}

DeviceLinkBox* AttachDeviceLink(SceneObject* panel, std::function<void()> closeScreen, std::vector<SceneObject*> covered) {
    Button* link = ui::MakeButton(panel, "LinkDeviceButton", "Link a device", ui::ButtonStyle::Secondary);
    ui::Place(link->GetSceneObject(), {0, 0}, {0, 0}, {40, 28}, {200, 72}, {0, 0});
    Button* enter = ui::MakeButton(panel, "EnterCodeButton", "Enter a code", ui::ButtonStyle::Secondary);
    ui::Place(enter->GetSceneObject(), {1, 0}, {1, 0}, {-40, 28}, {200, 72}, {1, 0});
    for (Button* b : {link, enter})
        if (Label* caption = ui::CaptionOf(b)) caption->SetFontSize(22);

    // The box covers the list (not the rank under it) while it is open.
    hearth::Image* frame = ui::MakePanel(panel, "LinkBox");
    frame->SetColor({ui::look::PANEL_SOLID.r, ui::look::PANEL_SOLID.g, ui::look::PANEL_SOLID.b, 1});
    ui::Place(frame->GetSceneObject(), {0, 0}, {1, 1}, {0, 70}, {-40, -180});
    SceneObject* box = frame->GetSceneObject();
    auto* linkBox = box->AddComponent<DeviceLinkBox>();
    linkBox->_closeScreen = std::move(closeScreen);
    for (SceneObject* o : covered) linkBox->_covered.emplace_back(o);

    Label* title = ui::MakeText(box, "Title", "", ui::look::NUMBER, TextAnchor::MiddleCenter, true);
    ui::Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, -40}, {-40, 56});
    title->SetColor(ui::look::WARM);
    Label* info = ui::MakeText(box, "Info", "", ui::look::BODY, TextAnchor::UpperCenter);
    ui::Place(info->GetSceneObject(), {0, 1}, {1, 1}, {0, -120}, {-60, 90});
    Label* code = ui::MakeText(box, "Code", "", ui::look::TITLE, TextAnchor::MiddleCenter, true);
    ui::Place(code->GetSceneObject(), {0, 0.5f}, {1, 0.5f}, {0, 0}, {-40, 80});
    code->SetColor(ui::look::SNOW);

    hearth::Image* well = ui::MakeImage(box, "LinkCodeField", ui::Kit::Get().button, ui::look::TRACK, true);
    ui::Place(well->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {320, 72});
    auto* field = well->GetSceneObject()->AddComponent<hearth::InputField>();
    Label* typed = ui::MakeText(well->GetSceneObject(), "Text", "", ui::look::NUMBER, TextAnchor::MiddleCenter, true);
    ui::Fill(typed->GetSceneObject(), 8);
    Label* placeholder = ui::MakeText(well->GetSceneObject(), "Placeholder", "XXXX-XXXX", ui::look::NUMBER, TextAnchor::MiddleCenter);
    ui::Fill(placeholder->GetSceneObject(), 8);
    placeholder->SetColor({1, 1, 1, 0.3f});
    field->SetTextComponent(typed);
    field->SetPlaceholder(placeholder);
    field->CharacterLimit = 9;

    Label* status = ui::MakeText(box, "Status", "", ui::look::BODY, TextAnchor::MiddleCenter);
    ui::Place(status->GetSceneObject(), {0, 0}, {1, 0}, {0, 124}, {-40, 36});

    Button* join = ui::MakeButton(box, "LinkJoinButton", "Join", ui::ButtonStyle::Primary);
    ui::Place(join->GetSceneObject(), {0, 0}, {0, 0}, {24, 24}, {170, 72}, {0, 0});
    Button* unlink = ui::MakeButton(box, "UnlinkButton", "Unlink this device", ui::ButtonStyle::Secondary);
    ui::Place(unlink->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {0, 24}, {250, 72}, {0.5f, 0});
    Button* back = ui::MakeButton(box, "LinkBackButton", "Back", ui::ButtonStyle::Secondary);
    ui::Place(back->GetSceneObject(), {1, 0}, {1, 0}, {-24, 24}, {170, 72}, {1, 0});
    for (Button* b : {join, unlink, back})
        if (Label* caption = ui::CaptionOf(b)) caption->SetFontSize(22);

    linkBox->_title = Ref<Label>(title);
    linkBox->_info = Ref<Label>(info);
    linkBox->_code = Ref<Label>(code);
    linkBox->_status = Ref<Label>(status);
    linkBox->_field = Ref<hearth::InputField>(field);
    linkBox->_join = Ref<Button>(join);
    linkBox->_unlink = Ref<Button>(unlink);

    Ref<DeviceLinkBox> self(linkBox);
    link->OnClick.AddCallable([self] { if (DeviceLinkBox* b = self.Get()) b->ShowCode(); }, link);
    enter->OnClick.AddCallable([self] { if (DeviceLinkBox* b = self.Get()) b->ShowEntry(); }, enter);
    join->OnClick.AddCallable([self] { if (DeviceLinkBox* b = self.Get()) b->Join(); }, join);
    field->OnEndEdit.AddCallable([self](const std::string&) { if (DeviceLinkBox* b = self.Get()) b->Join(); }, join);
    unlink->OnClick.AddCallable([self] { if (DeviceLinkBox* b = self.Get()) b->Unlink(); }, unlink);
    back->OnClick.AddCallable([self] { if (DeviceLinkBox* b = self.Get()) b->Hide(); }, back);
    box->SetActive(false);
    return linkBox;
}

}  // namespace chimney::app
