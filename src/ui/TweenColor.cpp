#include "ui/TweenColor.h"

#include "engine/Log.h"
#include "engine/Time.h"

namespace chimney {

void TweenColorBase::OnCreated() {
    _element = hearth::Ref<hearth::Graphic>(FindElement());
    if (!_element) hearth::Log::Warning(std::string(TypeName()) + " on " + GetSceneObject()->GetName() + ": no element to colour");
}

void TweenColorBase::OnEnabled() {
    hearth::Graphic* element = _element.Get();
    if (!element) return;
    _tween.Stop();
    element->SetColor(_fromColor);
    hearth::Ref<hearth::Graphic> target = _element;
    // Linked to this component: the tween dies with it.
    _tween = hearth::Tween::Color(_fromColor, _toColor, _duration,
                                  [target](hearth::Color c) {
                                      if (hearth::Graphic* g = target.Get()) g->SetColor(c);
                                  })
                 .SetLoops(_loop, _loopType)
                 .SetLink(this);
}

void TweenColorBase::OnDisabled() { _tween.Stop(); }
void TweenColorBase::OnDestroyed() { _tween.Stop(); }

hearth::Graphic* TweenColorTextTMP::FindElement() const {
    hearth::Label* label = GetComponent<hearth::Label>();
    if (label && !label->RichText()) label->SetRichText(true);
    return label;
}

void TweenRotateSegment::OnCreated() {
    if (_segments < 1) {
        hearth::Log::Warning("TweenRotateSegment on " + GetSceneObject()->GetName() + ": " + std::to_string(_segments) +
                             " segments, taken as 1");
        _segments = 1;
    }
    _waitDuration = _duration / static_cast<float>(_segments);
    _deltaAngles = _direction / static_cast<float>(_segments);
}

void TweenRotateSegment::OnEnabled() { StartRoutine(Turn()); }

hearth::Routine TweenRotateSegment::Turn() {
    hearth::Transform* t = GetTransform();
    if (_waitDuration <= 0) {
        for (;;) {
            co_await hearth::NextFrame();
            t->SetLocalRotation(t->LocalRotation() * hearth::Euler(_deltaAngles));
        }
    }
    // Steps fall due on a fixed schedule from the enable, so frames that do not divide the
    // step length never make the spinner drift; a long frame takes every step it covered.
    const bool scaled = _timeScale;
    auto now = [scaled] { return scaled ? hearth::Time::Now() : hearth::Time::UnscaledNow(); };
    const double step = _waitDuration;
    double due = now() + step;
    for (;;) {
        co_await hearth::WaitUntil([&] { return now() >= due - 1e-6; });
        while (now() >= due - 1e-6) {
            t->SetLocalRotation(t->LocalRotation() * hearth::Euler(_deltaAngles));
            due += step;
        }
    }
}

}  // namespace chimney
