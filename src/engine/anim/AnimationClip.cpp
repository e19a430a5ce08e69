/*
 * Builds animation clips and maps play time to clip time. The key and field helpers pack their
 * values into a Curve and hand it to AddCurve, and both AddEvent forms end in InsertEvent, which
 * keeps the events in time order. Length is worked out from that content unless it was set, and
 * WrapTime relies on it for each wrap mode. References returned by the adding methods point into
 * vectors, so the next curve or event added may leave them dangling.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"

namespace hearth {

float AnimationClip::Length() const {
    // A negative _length means no length was set; a set length of 0 counts and is returned as it
    // is. Otherwise each call scans the curves and events, so keys added later lengthen the clip.
    if (_length >= 0) return _length;
    float end = 0;
    for (const ClipCurve& c : _curves) end = std::max(end, c.curve.EndTime());
    for (const AnimationEvent& e : _events) end = std::max(end, e.time);
    return end;
}

ClipCurve& AnimationClip::AddCurve(std::string path, CurveTarget target, Curve curve, std::string component,
                                   std::string property) {
    ClipCurve c;
    c.path = std::move(path);
    c.target = target;
    c.component = std::move(component);
    c.property = std::move(property);
    c.curve = std::move(curve);
    // Marked here too, so a rotation curve built by the caller gets the flag AddRotationKeys sets.
    if (target == CurveTarget::LocalRotation) c.curve.SetRotation(true);
    _curves.push_back(std::move(c));
    return _curves.back();
}

ClipCurve& AnimationClip::AddPositionKeys(std::string path, const std::vector<std::pair<float, Vector3>>& keys,
                                          Interpolation interpolation) {
    Curve c(3);
    for (const auto& [t, v] : keys) c.AddKey(t, &v.x, interpolation);
    return AddCurve(std::move(path), CurveTarget::LocalPosition, std::move(c));
}

ClipCurve& AnimationClip::AddRotationKeys(std::string path, const std::vector<std::pair<float, Quaternion>>& keys,
                                          Interpolation interpolation) {
    Curve c(4);
    c.SetRotation(true);
    for (const auto& [t, q] : keys) {
        // A key of any other length would pull the interpolated rotation off, so each is brought
        // to unit length first.
        Quaternion n = glm::normalize(q);
        float v[4] = {n.x, n.y, n.z, n.w};
        c.AddKey(t, v, interpolation);
    }
    return AddCurve(std::move(path), CurveTarget::LocalRotation, std::move(c));
}

ClipCurve& AnimationClip::AddScaleKeys(std::string path, const std::vector<std::pair<float, Vector3>>& keys,
                                       Interpolation interpolation) {
    Curve c(3);
    for (const auto& [t, v] : keys) c.AddKey(t, &v.x, interpolation);
    return AddCurve(std::move(path), CurveTarget::LocalScale, std::move(c));
}

ClipCurve& AnimationClip::AddFieldCurve(std::string path, std::string componentType, std::string field,
                                        const AnimationCurve& curve) {
    return AddCurve(std::move(path), CurveTarget::ComponentField, curve.Raw(), std::move(componentType),
                    std::move(field));
}

ClipCurve& AnimationClip::AddMaterialFloat(std::string path, std::string property, const AnimationCurve& curve) {
    return AddCurve(std::move(path), CurveTarget::MaterialFloat, curve.Raw(), {}, std::move(property));
}

ClipCurve& AnimationClip::AddMaterialColor(std::string path, std::string property,
                                           const std::vector<std::pair<float, Color>>& keys,
                                           Interpolation interpolation) {
    Curve c(4);
    for (const auto& [t, col] : keys) {
        float v[4] = {col.r, col.g, col.b, col.a};
        c.AddKey(t, v, interpolation);
    }
    return AddCurve(std::move(path), CurveTarget::MaterialColor, std::move(c), {}, std::move(property));
}

void AnimationClip::AddEvent(AnimationEvent event) { InsertEvent(std::move(event)); }

AnimationEvent& AnimationClip::AddEvent(float time, std::string functionName) {
    AnimationEvent e;
    e.time = time;
    e.functionName = std::move(functionName);
    return InsertEvent(std::move(e));
}

AnimationEvent& AnimationClip::InsertEvent(AnimationEvent event) {
    // A hash the caller already filled in is kept.
    if (event.functionHash == 0) event.functionHash = Animator::StringToHash(event.functionName);
    // The upper bound puts an event behind those of equal time: with events at 1 and 2, a new one
    // at 1 goes between them.
    auto it = std::upper_bound(_events.begin(), _events.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    return *_events.insert(it, std::move(event));
}

float AnimationClip::WrapTime(float time) const {
    float length = Length();
    // Also catches an empty clip, whose length of 0 would make fmod yield NaN.
    if (!(length > 0)) return 0.0f;
    switch (_wrap) {
        case WrapMode::Once:
            return std::clamp(time, 0.0f, length);
        case WrapMode::Loop: {
            float t = std::fmod(time, length);
            // fmod keeps the sign of its input: length 2 and time -0.5 give -0.5, moved to 1.5.
            if (t < 0) t += length;
            // The end of a cycle shows the last frame, not the first of the next.
            if (t == 0 && time > 0) t = length;
            return t;
        }
        case WrapMode::PingPong: {
            // There and back is one period: with length 2, time 3 lies past the turn and gives 4 -
            // 3 = 1.
            float period = 2 * length;
            float t = std::fmod(time, period);
            if (t < 0) t += period;
            return t <= length ? t : period - t;
        }
    }
    return 0.0f;
}

}  // namespace hearth
