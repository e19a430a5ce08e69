#pragma once
// Buttons that talk to the advert service: one offers a rewarded video and reports its
// outcome; one resets the consent choice kept by the consent SDK.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace chimney {

// Receivers of a video's outcome (isRewarded). A click hands the receivers subscribed at that
// moment to the advert service, so one that unsubscribes while the video plays still hears
// how its video ended, and one that subscribes later does not.
class VideoOutcomeEvent {
public:
    // Returns a key for Remove. With an owner, the handler is skipped once the owner is gone.
    uint64_t Add(std::function<void(bool)> handler, const hearth::Object* owner = nullptr);
    void Remove(uint64_t key);
    size_t Count() const { return _handlers.size(); }
    // The receivers as they are now, as one callback.
    std::function<void(bool)> Snapshot() const;

private:
    struct Entry {
        uint64_t key;
        std::function<void(bool)> handler;
        std::shared_ptr<hearth::ObjectToken> owner;
        bool hasOwner;
    };
    std::vector<Entry> _handlers;
    uint64_t _nextKey = 0;
};

// Offers a rewarded video. Shows whether one can be shown (a sprite and tint for on / off),
// turns on in the first frame a video is loaded, and stays on until clicked.
class AdvertiseVideoButton final : public hearth::Behaviour {
    HEARTH_COMPONENT(AdvertiseVideoButton)

public:
    VideoOutcomeEvent OnClosed;
    std::shared_ptr<hearth::UiSprite> _onSprite;
    std::shared_ptr<hearth::UiSprite> _offSprite;
    hearth::Color _onColor{1, 1, 1, 1};
    hearth::Color _offColor{1, 1, 1, 0.5f};
    hearth::Ref<hearth::Image> _icon;
    void DeclareFields(hearth::FieldList& f) override {
        f("_onSprite", _onSprite)("_offSprite", _offSprite)("_onColor", _onColor)("_offColor", _offColor)("_icon", _icon);
    }

    bool IsOn() const { return _isOn; }
    void SetStatus(bool isOn);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    void HandleButtonClick();
    hearth::Ref<hearth::Button> _button;
    bool _isOn = false;
};

// Asks the consent SDK to forget the player's choice; the consent flow runs again at the
// next start of the application.
class AdvertiseResetConsentButton final : public hearth::Behaviour {
    HEARTH_COMPONENT(AdvertiseResetConsentButton)

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleButtonClick();
    hearth::Ref<hearth::Button> _button;
};

}  // namespace chimney
