/*
 * Builds and samples the values that particle settings vary over time or at random. A Gradient
 * keeps its colour and alpha keys in two separate lists, sorted once on construction, and Sample
 * relies on that order. The MinMax factories set a mode and just the fields that mode reads; the
 * rest keep their defaults. Evaluate then picks the fields by mode, with time moving along a
 * gradient and random choosing between two ends.
 */
#include "engine/particles/MinMax.h"

#include <algorithm>

namespace hearth {

Gradient::Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas, Mode mode)
    : _colors(std::move(colors)), _alphas(std::move(alphas)), _mode(mode) {
    // A stable sort keeps keys with equal times in the order given, which decides the colour on
    // each side of a hard step.
    std::stable_sort(_colors.begin(), _colors.end(), [](const ColorKey& a, const ColorKey& b) { return a.time < b.time; });
    std::stable_sort(_alphas.begin(), _alphas.end(), [](const AlphaKey& a, const AlphaKey& b) { return a.time < b.time; });
}

Gradient Gradient::Between(const Color& from, const Color& to) {
    // Alpha needs keys of its own, since Evaluate ignores the alpha of colour keys.
    return Gradient({{from, 0}, {to, 1}}, {{from.a, 0}, {to.a, 1}});
}

namespace {
// Works for Vector3 and float alike, as get decides the result type. The keys must be sorted and
// not empty; times outside their range give the first or last key.
template <typename Key, typename Get>
auto Sample(const std::vector<Key>& keys, float t, Gradient::Mode mode, Get get) -> decltype(get(keys[0])) {
    if (t <= keys.front().time || keys.size() == 1) return get(keys.front());
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t < keys[i].time) {
            // Fixed takes the key ahead of t: with keys at 0, 0.5 and 1, a t of 0.2 gives the
            // middle one.
            if (mode == Gradient::Mode::Fixed) return get(keys[i]);
            float span = keys[i].time - keys[i - 1].time;
            // Keys at 0.2 and 0.6 with t = 0.3 give s = 0.25.
            float s = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
            auto a = get(keys[i - 1]), b = get(keys[i]);
            return a + (b - a) * s;
        }
    }
    return get(keys.back());
}
}  // namespace

Color Gradient::Evaluate(float t) const {
    // A list without keys leaves its part at 1, so an empty gradient is opaque white.
    Vector3 rgb(1);
    float a = 1;
    if (!_colors.empty())
        rgb = Sample(_colors, t, _mode, [](const ColorKey& k) { return Vector3(k.color.r, k.color.g, k.color.b); });
    if (!_alphas.empty()) a = Sample(_alphas, t, _mode, [](const AlphaKey& k) { return k.alpha; });
    return Color(rgb.x, rgb.y, rgb.z, a);
}

bool Gradient::operator==(const Gradient& other) const {
    auto sameColor = [](const ColorKey& a, const ColorKey& b) { return a.color == b.color && a.time == b.time; };
    auto sameAlpha = [](const AlphaKey& a, const AlphaKey& b) { return a.alpha == b.alpha && a.time == b.time; };
    // The four-iterator form of equal also compares lengths, so it cannot run past a shorter list.
    return _mode == other._mode && std::equal(_colors.begin(), _colors.end(), other._colors.begin(), other._colors.end(), sameColor) &&
           std::equal(_alphas.begin(), _alphas.end(), other._alphas.begin(), other._alphas.end(), sameAlpha);
}

MinMaxCurve MinMaxCurve::Between(float min, float max) {
    MinMaxCurve c;
    c.mode = Mode::TwoConstants;
    c.constantMin = min;
    c.constantMax = max;
    return c;
}

MinMaxCurve MinMaxCurve::Of(AnimationCurve curve, float multiplier) {
    MinMaxCurve c;
    c.mode = Mode::Curve;
    // A single curve goes into curveMax, the one Evaluate reads in this mode.
    c.curveMax = std::move(curve);
    c.multiplier = multiplier;
    return c;
}

MinMaxCurve MinMaxCurve::BetweenCurves(AnimationCurve min, AnimationCurve max, float multiplier) {
    MinMaxCurve c;
    c.mode = Mode::TwoCurves;
    c.curveMin = std::move(min);
    c.curveMax = std::move(max);
    c.multiplier = multiplier;
    return c;
}

MinMaxGradient MinMaxGradient::Between(const Color& a, const Color& b) {
    MinMaxGradient g;
    g.mode = Mode::TwoColors;
    g.colorMin = a;
    g.colorMax = b;
    return g;
}

MinMaxGradient MinMaxGradient::BetweenGradients(const hearth::Gradient& a, const hearth::Gradient& b) {
    MinMaxGradient g;
    g.mode = Mode::TwoGradients;
    g.gradientMin = a;
    g.gradientMax = b;
    return g;
}

MinMaxGradient MinMaxGradient::RandomIn(const hearth::Gradient& gradient) {
    MinMaxGradient g;
    g.mode = Mode::RandomColor;
    g.gradientMax = gradient;
    return g;
}

Color MinMaxGradient::Evaluate(float time, float random) const {
    switch (mode) {
        case Mode::Color: return colorMax;
        case Mode::TwoColors: return Color::Lerp(colorMin, colorMax, random);
        case Mode::Gradient: return gradientMax.Evaluate(time);
        case Mode::TwoGradients: return Color::Lerp(gradientMin.Evaluate(time), gradientMax.Evaluate(time), random);
        // The random value takes the place of time, so the colour stays the same for as long as
        // the caller passes the same number.
        case Mode::RandomColor: return gradientMax.Evaluate(random);
    }
    return colorMax;
}

}  // namespace hearth
