#include "engine/anim/Curve.h"

#include <algorithm>
#include <cmath>

namespace hearth {

Curve::Curve(int components) : _components(std::clamp(components, 1, 4)) {}

bool Curve::AddKey(float time, const float* value, Interpolation interpolation, const float* inTangent,
                   const float* outTangent) {
    if (!std::isfinite(time)) return false;
    for (int c = 0; c < _components; ++c)
        if (!std::isfinite(value[c]) || (inTangent && !std::isfinite(inTangent[c])) ||
            (outTangent && !std::isfinite(outTangent[c])))
            return false;
    auto it = std::lower_bound(_times.begin(), _times.end(), time);
    size_t key = static_cast<size_t>(it - _times.begin());
    bool replace = it != _times.end() && *it == time;
    size_t n = static_cast<size_t>(_components);
    if (!replace) {
        _times.insert(it, time);
        _values.insert(_values.begin() + static_cast<std::ptrdiff_t>(key * n), n, 0.0f);
        _inTangents.insert(_inTangents.begin() + static_cast<std::ptrdiff_t>(key * n), n, 0.0f);
        _outTangents.insert(_outTangents.begin() + static_cast<std::ptrdiff_t>(key * n), n, 0.0f);
        _interpolation.insert(_interpolation.begin() + static_cast<std::ptrdiff_t>(key), interpolation);
    }
    _interpolation[key] = interpolation;
    float sign = 1.0f;
    if (_rotation && _components == 4 && key > 0) {
        const float* prev = &_values[(key - 1) * n];
        float dot = prev[0] * value[0] + prev[1] * value[1] + prev[2] * value[2] + prev[3] * value[3];
        if (dot < 0) sign = -1.0f;
    }
    for (size_t c = 0; c < n; ++c) {
        _values[key * n + c] = sign * value[c];
        _inTangents[key * n + c] = inTangent ? sign * inTangent[c] : 0.0f;
        _outTangents[key * n + c] = outTangent ? sign * outTangent[c] : 0.0f;
    }
    // The keys after it were in the hemisphere of the key before it; a key put between them
    // may turn that round, so they follow it in turn.
    AlignHemispheres(key + 1);
    return true;
}

void Curve::SetRotation(bool rotation) {
    _rotation = rotation;
    AlignHemispheres(1);
}

void Curve::AlignHemispheres(size_t from) {
    if (!_rotation || _components != 4) return;
    for (size_t key = std::max<size_t>(from, 1); key < _times.size(); ++key) {
        float* v = &_values[key * 4];
        const float* prev = &_values[(key - 1) * 4];
        if (prev[0] * v[0] + prev[1] * v[1] + prev[2] * v[2] + prev[3] * v[3] >= 0) continue;
        for (size_t c = 0; c < 4; ++c) {
            v[c] = -v[c];
            _inTangents[key * 4 + c] = -_inTangents[key * 4 + c];
            _outTangents[key * 4 + c] = -_outTangents[key * 4 + c];
        }
    }
}

// Needs at least two keys. Returns the index of the segment's first key, at most last - 1, so that
// the key after it exists.
int Curve::Segment(float time, int& cursor) const {
    int last = static_cast<int>(_times.size()) - 1;
    if (cursor < 0 || cursor >= last) cursor = 0;
    // Most calls move forward by at most one segment from the last.
    if (time >= _times[static_cast<size_t>(cursor)]) {
        if (time < _times[static_cast<size_t>(cursor) + 1]) return cursor;
        if (cursor + 2 <= last && time < _times[static_cast<size_t>(cursor) + 2]) return ++cursor;
    }
    // Jumps and backward moves search the whole curve. With keys at 0, 1, 2 and 3, time 2.5 finds
    // index 3 and gives segment 2.
    auto it = std::upper_bound(_times.begin(), _times.end(), time);
    cursor = std::clamp(static_cast<int>(it - _times.begin()) - 1, 0, last - 1);
    return cursor;
}

void Curve::Sample(float time, float* out, int& cursor) const {
    const int n = _components;
    if (_times.empty()) {
        for (int c = 0; c < n; ++c) out[c] = 0.0f;
        return;
    }
    // Written as a negated comparison so that a NaN time also lands here and gives the first
    // value.
    if (_times.size() == 1 || !(time > _times.front())) {
        for (int c = 0; c < n; ++c) out[c] = _values[static_cast<size_t>(c)];
        return;
    }
    if (time >= _times.back()) {
        const float* v = &_values[(_times.size() - 1) * static_cast<size_t>(n)];
        for (int c = 0; c < n; ++c) out[c] = v[c];
        return;
    }
    int k = Segment(time, cursor);
    size_t i0 = static_cast<size_t>(k), i1 = i0 + 1;
    const float* a = &_values[i0 * static_cast<size_t>(n)];
    const float* b = &_values[i1 * static_cast<size_t>(n)];
    float t0 = _times[i0], dt = _times[i1] - t0;
    float s = dt > 0 ? (time - t0) / dt : 0.0f;
    switch (_interpolation[i0]) {
        case Interpolation::Constant:
            for (int c = 0; c < n; ++c) out[c] = a[c];
            return;
        case Interpolation::Linear:
            if (_rotation && n == 4) {
                // Spherical: keys share a hemisphere, so this is the short way.
                float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
                // Leaves the switch, since dividing by a sine near zero would be inaccurate.
                if (dot > 0.9995f) break;  // nearly equal: the normalised straight blend below
                float theta = std::acos(std::clamp(dot, -1.0f, 1.0f));
                float sinTheta = std::sin(theta);
                // Weights for constant turning speed: for keys with dot 0 and s = 0.5, both are
                // about 0.707.
                float wa = std::sin((1 - s) * theta) / sinTheta, wb = std::sin(s * theta) / sinTheta;
                for (int c = 0; c < 4; ++c) out[c] = wa * a[c] + wb * b[c];
                return;
            }
            for (int c = 0; c < n; ++c) out[c] = a[c] + (b[c] - a[c]) * s;
            return;
        case Interpolation::Cubic: {
            float s2 = s * s, s3 = s2 * s;
            // Hermite weights of the two values and two tangents; at s = 0.5 they are 0.5, 0.125,
            // 0.5 and -0.125.
            float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
            const float* m0 = &_outTangents[i0 * static_cast<size_t>(n)];
            const float* m1 = &_inTangents[i1 * static_cast<size_t>(n)];
            // Tangents are per second while s runs from 0 to 1, so dt scales them to the segment.
            for (int c = 0; c < n; ++c) out[c] = h00 * a[c] + h10 * dt * m0[c] + h01 * b[c] + h11 * dt * m1[c];
            // Blending per component leaves unit length, so a rotation is normalised again.
            if (_rotation && n == 4) {
                float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
                if (len > 0)
                    for (int c = 0; c < 4; ++c) out[c] /= len;
            }
            return;
        }
    }
    // Nearly equal quaternions.
    float len = 0;
    for (int c = 0; c < 4; ++c) {
        out[c] = a[c] + (b[c] - a[c]) * s;
        len += out[c] * out[c];
    }
    len = std::sqrt(len);
    if (len > 0)
        for (int c = 0; c < 4; ++c) out[c] /= len;
}

AnimationCurve::AnimationCurve(std::initializer_list<std::pair<float, float>> linearKeys) : _curve(1) {
    // Pairs may come in any order; of two with the same time, the later one stays.
    for (auto [t, v] : linearKeys) AddKey(t, v);
}

AnimationCurve AnimationCurve::Constant(float value) {
    AnimationCurve c;
    c.AddKey(0, value);
    return c;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    AnimationCurve c;
    c.AddKey(t0, v0).AddKey(t1, v1);
    return c;
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    AnimationCurve c;
    // The omitted tangents default to zero, which gives the flat ends. From 0 to 10 over one
    // second, time 0.25 gives 1.5625.
    c.AddKey(t0, v0, Interpolation::Cubic).AddKey(t1, v1, Interpolation::Cubic);
    return c;
}

AnimationCurve& AnimationCurve::AddKey(float time, float value, Interpolation interpolation, float inTangent,
                                       float outTangent) {
    _curve.AddKey(time, &value, interpolation, &inTangent, &outTangent);
    return *this;
}

}  // namespace hearth
