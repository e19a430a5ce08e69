/*
 * Connects two UI buttons to the advert and consent services. The video button polls the advert
 * service while off, turns on when a video is loaded, and on a click passes a frozen copy of its
 * receivers to the service. Both buttons find their Button component on creation and hold a click
 * subscription just between enable and disable.
 */
#include "ads/ui/AdvertiseControls.h"

#include <algorithm>

#include "ads/AdvertiseManager.h"
#include "engine/Log.h"
#include "platform/ads/AdsSdk.h"

namespace chimney {

uint64_t VideoOutcomeEvent::Add(std::function<void(bool)> handler, const hearth::Object* owner) {
    const uint64_t key = ++_nextKey;
    // The token outlives its object and tells later whether the object still exists. hasOwner is
    // kept apart so that a null token can be told from a handler added without an owner.
    _handlers.push_back(Entry{key, std::move(handler), owner ? owner->Token() : nullptr, owner != nullptr});
    return key;
}

void VideoOutcomeEvent::Remove(uint64_t key) {
    std::erase_if(_handlers, [key](const Entry& e) { return e.key == key; });
}

std::function<void(bool)> VideoOutcomeEvent::Snapshot() const {
    // The list is captured by value, so a handler may call Add or Remove while the loop runs
    // without disturbing it. Owners are checked at call time, not at copy time.
    return [handlers = _handlers](bool isRewarded) {
        for (const Entry& e : handlers) {
            if (e.hasOwner && (!e.owner || !e.owner->object)) continue;
            if (e.handler) e.handler(isRewarded);
        }
    };
}

void AdvertiseVideoButton::OnCreated() {
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning("AdvertiseVideoButton: no Button on " + GetSceneObject()->GetName());
}

void AdvertiseVideoButton::SetStatus(bool isOn) {
    _isOn = isOn;
    if (hearth::Image* icon = _icon.Get()) {
        icon->SetSprite(isOn ? _onSprite : _offSprite);
        icon->SetColor(isOn ? _onColor : _offColor);
    }
}

void AdvertiseVideoButton::OnEnabled() {
    SetStatus(AdvertiseManager::HasInstance(false) && AdvertiseManager::Instance()->IsVideoLoaded());
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &AdvertiseVideoButton::HandleButtonClick);
}

void AdvertiseVideoButton::OnDisabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &AdvertiseVideoButton::HandleButtonClick);
}

void AdvertiseVideoButton::OnUpdate() {
    if (_isOn) return;  // once on, it stays on until clicked
    if (AdvertiseManager::HasInstance(false) && AdvertiseManager::Instance()->IsVideoLoaded()) SetStatus(true);
}

void AdvertiseVideoButton::HandleButtonClick() {
    if (!_isOn) return;
    // Off before anything else, so a further click stops at the guard above until OnUpdate sees a
    // loaded video.
    SetStatus(false);
    AdvertiseManager* adverts = AdvertiseManager::Instance();
    std::function<void(bool)> receivers = OnClosed.Snapshot();
    if (!adverts) {
        // With no advert service the receivers still get an answer, so none is left waiting.
        receivers(false);
        return;
    }
    adverts->ShowVideo(std::move(receivers));
}

void AdvertiseResetConsentButton::OnCreated() {
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning("AdvertiseResetConsentButton: no Button on " + GetSceneObject()->GetName());
}

void AdvertiseResetConsentButton::OnEnabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &AdvertiseResetConsentButton::HandleButtonClick);
}

void AdvertiseResetConsentButton::OnDisabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &AdvertiseResetConsentButton::HandleButtonClick);
}

void AdvertiseResetConsentButton::HandleButtonClick() { AdsSdk::Consent().Reset(); }

}  // namespace chimney
