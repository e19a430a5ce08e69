#include "level/LevelColorSequence.h"

#include "engine/Ref.h"
#include "level/LevelManager.h"
#include "toolbox/ext/ColorExtension.h"

namespace chimney {
namespace {

bool Changed(const hearth::Color& a, const hearth::Color& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da >= LevelColorSequence::CHANGE_THRESHOLD;
}

}  // namespace

hearth::Color LevelColorSequence::Shade(hearth::Color c, float f) { return ColorExtension::WithBrightness(c, f); }

void LevelColorSequence::OnEnabled() {
    LevelManager* levels = LevelManager::Instance();
    if (levels) Apply(levels->HighestLevel(), false);
    LevelManager::OnProgressLevelChanged.Add(this, &LevelColorSequence::HandleProgressLevelChanged);
}

void LevelColorSequence::OnDisabled() {
    LevelManager::OnProgressLevelChanged.Remove(this, &LevelColorSequence::HandleProgressLevelChanged);
}

void LevelColorSequence::OnDestroyed() { _tween.Stop(); }

void LevelColorSequence::HandleProgressLevelChanged(int32_t level) { Apply(level, true); }

void LevelColorSequence::Apply(int32_t level, bool fade) {
    if (_colors.empty()) return;
    // Stops a running fade first, otherwise two would write the same colours. The new fade starts
    // from whatever colour the old one had reached.
    _tween.Stop();
    int32_t i = _levelCountFromOne ? level - 1 : level;
    if (i < 0) i = 0;
    // The palette repeats: with five colours and levels counted from one, level 7 becomes 6 and
    // takes index 1.
    _index = i % static_cast<int32_t>(_colors.size());
    const hearth::Color target = _colors[static_cast<std::size_t>(_index)];
    if (!fade) {
        SetBaseColorAndShades(target);
        return;
    }
    // Linked: the fade dies with the component.
    _tween = hearth::Tween::Color(_baseColor, target, _tweenDuration, [this](hearth::Color c) {
                 SetBaseColorAndShades(c);
             }).SetLink(this);
}

void LevelColorSequence::SetBaseColorAndShades(hearth::Color color) {
    // The base comes first because both shades are computed from the stored _baseColor, which
    // keeps its old value when the change is below the threshold.
    SetBaseColor(color);
    SetBrightColor(Shade(_baseColor, _brightness));
    SetDarkColor(Shade(_baseColor, _darkness));
}

void LevelColorSequence::SetBaseColor(hearth::Color color) {
    if (!Changed(color, _baseColor)) return;
    _baseColor = color;
    OnBaseColorChanged.Raise(color);
}

void LevelColorSequence::SetBrightColor(hearth::Color color) {
    if (!Changed(color, _brightColor)) return;
    _brightColor = color;
    OnBrightColorChanged.Raise(color);
}

void LevelColorSequence::SetDarkColor(hearth::Color color) {
    if (!Changed(color, _darkColor)) return;
    _darkColor = color;
    OnDarkColorChanged.Raise(color);
}

}  // namespace chimney
