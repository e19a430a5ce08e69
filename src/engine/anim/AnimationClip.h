#pragma once
// An animation clip: keyframed curves bound by path (names of child transforms below the
// animated object, "Body/Head"; "" is the object itself) to a transform's local position,
// rotation or scale, to a colour or float property of the material of the renderer there,
// or to a float, int, bool or colour setting of a component there (by type and field name);
// and events at times that call a named method on the animated object's behaviours.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/anim/Curve.h"

namespace hearth {

enum class WrapMode : uint8_t { Once, Loop, PingPong };

enum class CurveTarget : uint8_t {
    LocalPosition,   // 3 components
    LocalRotation,   // 4 components (x, y, z, w)
    LocalScale,      // 3 components
    MaterialColor,   // 4 components (r, g, b, a); property = the material's colour name
    MaterialFloat,   // 1 component; property = the material's float name
    ComponentField,  // 1 (float, int, bool) or 4 (colour) components; component = type name
};

struct ClipCurve {
    std::string path;
    CurveTarget target = CurveTarget::LocalPosition;
    std::string component;  // ComponentField: the component's type name
    std::string property;   // material property or field name
    Curve curve;
};

struct AnimationEvent {
    float time = 0;
    std::string functionName;
    int functionHash = 0;  // Animator::StringToHash(functionName)
    float floatParameter = 0;
    int intParameter = 0;
    std::string stringParameter;
};

class AnimationClip {
public:
    explicit AnimationClip(std::string name = {}) : _name(std::move(name)) {}

    const std::string& Name() const { return _name; }
    // The length: the set one, else the last key or event time.
    float Length() const;
    void SetLength(float seconds) { _length = seconds; }
    WrapMode GetWrapMode() const { return _wrap; }
    void SetWrapMode(WrapMode mode) { _wrap = mode; }
    bool IsLooping() const { return _wrap != WrapMode::Once; }

    // Curves. Keys are (time, value) pairs with one interpolation for the whole curve;
    // AddCurve takes a curve built key by key (cubic tangents, mixed interpolation).
    ClipCurve& AddCurve(std::string path, CurveTarget target, Curve curve, std::string component = {},
                        std::string property = {});
    ClipCurve& AddPositionKeys(std::string path, const std::vector<std::pair<float, Vector3>>& keys,
                               Interpolation interpolation = Interpolation::Linear);
    ClipCurve& AddRotationKeys(std::string path, const std::vector<std::pair<float, Quaternion>>& keys,
                               Interpolation interpolation = Interpolation::Linear);
    ClipCurve& AddScaleKeys(std::string path, const std::vector<std::pair<float, Vector3>>& keys,
                            Interpolation interpolation = Interpolation::Linear);
    ClipCurve& AddFieldCurve(std::string path, std::string componentType, std::string field, const AnimationCurve& curve);
    ClipCurve& AddMaterialFloat(std::string path, std::string property, const AnimationCurve& curve);
    ClipCurve& AddMaterialColor(std::string path, std::string property,
                                const std::vector<std::pair<float, Color>>& keys,
                                Interpolation interpolation = Interpolation::Linear);
    const std::vector<ClipCurve>& Curves() const { return _curves; }

    void AddEvent(AnimationEvent event);
    AnimationEvent& AddEvent(float time, std::string functionName);
    const std::vector<AnimationEvent>& Events() const { return _events; }  // in time order

    // The clip time for a play time by the wrap mode: looped, mirrored or held at the end.
    float WrapTime(float time) const;

private:
    AnimationEvent& InsertEvent(AnimationEvent event);

    std::string _name;
    float _length = -1;
    WrapMode _wrap = WrapMode::Loop;
    std::vector<ClipCurve> _curves;
    std::vector<AnimationEvent> _events;
};

using AnimationClipPtr = std::shared_ptr<const AnimationClip>;

}  // namespace hearth
