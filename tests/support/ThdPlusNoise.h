#pragma once
// THD+N of a sine of known frequency, in dB: the power of what a least-squares fit of that
// sine (with an offset) leaves, over the power of the fit. The ends, where a converter's
// filter runs in and out, are left out (an eighth of the samples at each). Shared by the audio
// tests and the audio benchmark.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace hearth::testing {

inline double ThdPlusNoiseDb(const std::vector<float>& y, double frequency, int rate) {
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const std::size_t from = y.size() / 8, to = y.size() - y.size() / 8;
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s = std::sin(w * static_cast<double>(i)), c = std::cos(w * static_cast<double>(i));
        ss += s * s, sc += s * c, cc += c * c, s1 += s, c1 += c, n += 1;
        ys += y[i] * s, yc += y[i] * c, y1 += y[i];
    }
    // The 3x3 normal equations by Cramer's rule.
    auto det = [](double a, double b, double c, double d, double e, double f, double g, double h, double k) {
        return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    };
    const double d = det(ss, sc, s1, sc, cc, c1, s1, c1, n);
    const double a = det(ys, sc, s1, yc, cc, c1, y1, c1, n) / d;
    const double b = det(ss, ys, s1, sc, yc, c1, s1, y1, n) / d;
    const double k = det(ss, sc, ys, sc, cc, yc, s1, c1, y1) / d;
    double signal = 0, residual = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double fit = a * std::sin(w * static_cast<double>(i)) + b * std::cos(w * static_cast<double>(i)) + k;
        signal += fit * fit;
        residual += (y[i] - fit) * (y[i] - fit);
    }
    return 10.0 * std::log10(residual / signal);
}

}  // namespace hearth::testing
