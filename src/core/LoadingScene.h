#pragma once
// The component of the loading scene: when created it starts loading NextSceneName in the
// background with its activation held back, shows the progress on its images and text every
// frame, and allows the activation (the switch to the loaded scene) once the load is ready.
#include <string>

#include "engine/Behaviour.h"
#include "engine/SceneLoading.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"

namespace chimney {

class LoadingScene final : public hearth::Behaviour {
    HEARTH_COMPONENT(LoadingScene)

public:
    // The scene to load next; set by SceneStackManager before it loads the loading scene.
    static inline std::string NextSceneName;

    // The fill and the text for a progress p of the load (0..0.9 while held back).
    static float FillFor(float progress);
    static int PercentFor(float progress);

    void SetPercentImage(hearth::Image* image) { _percentImage = hearth::Ref<hearth::Image>(image); }
    void SetPercentImage2(hearth::Image* image) { _percentImage2 = hearth::Ref<hearth::Image>(image); }
    void SetText(hearth::Label* text) { _text = hearth::Ref<hearth::Label>(text); }
    void SetFormat(std::string format) { _format = std::move(format); }
    // The background load under way (null before creation or for an unknown scene).
    const hearth::AsyncOperationPtr& Operation() const { return _operation; }

    void DeclareFields(hearth::FieldList& f) override {
        f("_percentImage", _percentImage)("_percentImage2", _percentImage2)("_text", _text)("_format", _format);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;

private:
    hearth::Routine Track();
    void Show(float fill, int percent);

    hearth::Ref<hearth::Image> _percentImage, _percentImage2;
    hearth::Ref<hearth::Label> _text;
    std::string _format = "{0}%";
    hearth::AsyncOperationPtr _operation;
};

}  // namespace chimney
