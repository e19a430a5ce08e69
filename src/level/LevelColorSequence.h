#pragma once
// Gives each level a theme colour taken in turn from a palette (scene data), with a brighter
// and a darker shade of it, and announces the three through its events. It follows the level
// being played and fades from the old colour to the new one when the level changes.
#include <cstdint>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/tween/Tween.h"

namespace chimney {

class LevelColorSequence final : public hearth::Behaviour {
    HEARTH_COMPONENT(LevelColorSequence)

public:
    // Colours closer than this (sum of the squared differences of the four components) count
    // as the same.
    static constexpr float CHANGE_THRESHOLD = 9.9999994e-11f;

    hearth::Event<hearth::Color> OnBaseColorChanged;
    hearth::Event<hearth::Color> OnBrightColorChanged;
    hearth::Event<hearth::Color> OnDarkColorChanged;

    int32_t Index() const { return _index; }
    hearth::Color BaseColor() const { return _baseColor; }
    hearth::Color BrightColor() const { return _brightColor; }
    hearth::Color DarkColor() const { return _darkColor; }

    // f < 0 darkens (red, green and blue times 1 + f); f >= 0 moves towards white by f. Alpha kept.
    static hearth::Color Shade(hearth::Color color, float factor);

    // Shows the colour of a level, at once or with a fade.
    void Apply(int32_t level, bool fade);

    // Settings (scene data).
    bool _levelCountFromOne = true;
    float _tweenDuration = 1.0f;
    float _brightness = 0.4f;
    float _darkness = -0.4f;
    std::vector<hearth::Color> _colors;
    void DeclareFields(hearth::FieldList& f) override {
        Behaviour::DeclareFields(f);
        f("_levelCountFromOne", _levelCountFromOne)("_tweenDuration", _tweenDuration)("_brightness", _brightness)(
            "_darkness", _darkness)("_colors", _colors);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void HandleProgressLevelChanged(int32_t level);
    void SetBaseColorAndShades(hearth::Color color);
    void SetBaseColor(hearth::Color color);
    void SetBrightColor(hearth::Color color);
    void SetDarkColor(hearth::Color color);

    int32_t _index = 0;
    hearth::Color _baseColor{0, 0, 0, 0};
    hearth::Color _brightColor{0, 0, 0, 0};
    hearth::Color _darkColor{0, 0, 0, 0};
    hearth::Tween _tween;
};

}  // namespace chimney
