#pragma once
// Keyframed curves. A Curve holds keys of 1 to 4 components (a float, a position, a
// quaternion, a colour); each key says how the segment after it is interpolated: held
// (constant), straight (linear) or cubic Hermite with the keys' tangents (value per second).
// Outside the keys the first and last values hold.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace hearth {

enum class Interpolation : uint8_t { Constant, Linear, Cubic };

class Curve {
public:
    explicit Curve(int components = 1);

    int Components() const { return _components; }
    int KeyCount() const { return static_cast<int>(_times.size()); }
    bool Empty() const { return _times.empty(); }
    float StartTime() const { return _times.empty() ? 0.0f : _times.front(); }
    float EndTime() const { return _times.empty() ? 0.0f : _times.back(); }
    float KeyTime(int key) const { return _times[static_cast<size_t>(key)]; }
    const float* KeyValue(int key) const { return &_values[static_cast<size_t>(key * _components)]; }

    // Adds a key (kept in time order; a key at the time of an existing one replaces it).
    // Null tangents are zero. A non-finite time or value is refused (returns false).
    bool AddKey(float time, const float* value, Interpolation interpolation = Interpolation::Linear,
                const float* inTangent = nullptr, const float* outTangent = nullptr);
    // For quaternion curves (4 components, x y z w): keeps each key in the hemisphere of the
    // one before, so every segment turns the short way round.
    void SetRotation(bool rotation);
    bool IsRotation() const { return _rotation; }

    // Writes Components() floats. `cursor` remembers the last segment for the next call
    // (start it at 0); a curve without keys writes zeros.
    void Sample(float time, float* out, int& cursor) const;
    void Sample(float time, float* out) const {
        int cursor = 0;
        Sample(time, out, cursor);
    }

private:
    int Segment(float time, int& cursor) const;
    // Flips each rotation key from `from` on into the hemisphere of the key before it.
    void AlignHemispheres(size_t from);

    int _components;
    bool _rotation = false;
    std::vector<float> _times;
    std::vector<float> _values, _inTangents, _outTangents;
    std::vector<Interpolation> _interpolation;
};

// A one-component curve with value-typed helpers (particle curves, state helpers).
class AnimationCurve {
public:
    AnimationCurve() : _curve(1) {}
    AnimationCurve(std::initializer_list<std::pair<float, float>> linearKeys);

    static AnimationCurve Constant(float value);
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Smooth start and stop between the two keys (flat cubic tangents).
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    AnimationCurve& AddKey(float time, float value, Interpolation interpolation = Interpolation::Linear,
                           float inTangent = 0.0f, float outTangent = 0.0f);
    float Evaluate(float time) const {
        float v = 0;
        _curve.Sample(time, &v, _cursor);
        return v;
    }
    int KeyCount() const { return _curve.KeyCount(); }
    const Curve& Raw() const { return _curve; }

private:
    Curve _curve;
    mutable int _cursor = 0;
};

}  // namespace hearth
