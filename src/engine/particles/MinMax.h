#pragma once
// Values that particle settings take: a constant, a random value between two constants, a
// curve over a normalised time, or a random value between two curves; and colours as a
// constant, between two colours, a gradient or between two gradients.
#include <vector>

#include "engine/Math.h"
#include "engine/anim/Curve.h"

namespace hearth {

class Gradient {
public:
    struct ColorKey {
        Color color;  // alpha ignored
        float time;
    };
    struct AlphaKey {
        float alpha;
        float time;
    };
    enum class Mode : uint8_t { Blend, Fixed };

    Gradient() = default;
    // Colour and alpha keys at times in [0, 1] (sorted here). No keys: opaque white.
    Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas, Mode mode = Mode::Blend);
    // A gradient from one colour (alpha included) to another.
    static Gradient Between(const Color& from, const Color& to);

    Color Evaluate(float time) const;
    const std::vector<ColorKey>& ColorKeys() const { return _colors; }
    const std::vector<AlphaKey>& AlphaKeys() const { return _alphas; }
    bool operator==(const Gradient& other) const;

private:
    std::vector<ColorKey> _colors;
    std::vector<AlphaKey> _alphas;
    Mode _mode = Mode::Blend;
};

struct MinMaxCurve {
    enum class Mode : uint8_t { Constant, TwoConstants, Curve, TwoCurves };
    Mode mode = Mode::Constant;
    float constantMin = 0, constantMax = 0;  // Constant uses constantMax
    AnimationCurve curveMin, curveMax;        // Curve uses curveMax
    float multiplier = 1;                     // scales the curves

    MinMaxCurve() = default;
    MinMaxCurve(float constant) : constantMin(constant), constantMax(constant) {}  // NOLINT: a constant reads as one
    static MinMaxCurve Between(float min, float max);
    static MinMaxCurve Of(AnimationCurve curve, float multiplier = 1);
    static MinMaxCurve BetweenCurves(AnimationCurve min, AnimationCurve max, float multiplier = 1);

    // `time` in [0, 1]; `random` in [0, 1] picks between the two ends.
    float Evaluate(float time, float random = 1) const {
        switch (mode) {
            case Mode::Constant: return constantMax;
            case Mode::TwoConstants: return constantMin + (constantMax - constantMin) * random;
            case Mode::Curve: return curveMax.Evaluate(time) * multiplier;
            case Mode::TwoCurves: {
                float a = curveMin.Evaluate(time), b = curveMax.Evaluate(time);
                return (a + (b - a) * random) * multiplier;
            }
        }
        return 0;
    }
    bool IsZero() const { return mode == Mode::Constant && constantMax == 0; }
    // Scales every value it can give (constants and the curves' multiplier).
    MinMaxCurve& operator*=(float factor) {
        constantMin *= factor;
        constantMax *= factor;
        multiplier *= factor;
        return *this;
    }
};

struct MinMaxGradient {
    enum class Mode : uint8_t { Color, TwoColors, Gradient, TwoGradients, RandomColor };
    Mode mode = Mode::Color;
    Color colorMin = Colors::White, colorMax = Colors::White;  // Color uses colorMax
    hearth::Gradient gradientMin, gradientMax;                  // Gradient uses gradientMax

    MinMaxGradient() = default;
    MinMaxGradient(const Color& c) : colorMin(c), colorMax(c) {}  // NOLINT: a colour reads as one
    MinMaxGradient(const hearth::Gradient& g) : mode(Mode::Gradient), gradientMax(g) {}  // NOLINT
    static MinMaxGradient Between(const Color& a, const Color& b);
    static MinMaxGradient BetweenGradients(const hearth::Gradient& a, const hearth::Gradient& b);
    // A random point of the gradient for each particle.
    static MinMaxGradient RandomIn(const hearth::Gradient& g);

    Color Evaluate(float time, float random = 1) const;
};

// A small seedable generator per particle system (xorshift32), so a seeded game repeats.
class ParticleRandom {
public:
    explicit ParticleRandom(uint32_t seed = 1) { Seed(seed); }
    void Seed(uint32_t seed) { _state = seed ? seed : 0x9E3779B9u; }
    uint32_t Next() {
        uint32_t x = _state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return _state = x;
    }
    float Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777215.0f); }  // [0, 1]
    float Range(float a, float b) { return a + (b - a) * Value(); }

private:
    uint32_t _state = 1;
};

// A repeatable value in [0, 1] from a particle's seed and a channel number.
inline float SeedValue(uint32_t seed, uint32_t channel) {
    uint32_t x = seed ^ (channel * 0x9E3779B9u);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return static_cast<float>(x >> 8) * (1.0f / 16777215.0f);
}

}  // namespace hearth
