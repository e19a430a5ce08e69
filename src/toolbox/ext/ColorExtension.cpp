#include "toolbox/ext/ColorExtension.h"

#include <cmath>

#include "engine/Log.h"

namespace chimney::ColorExtension {
namespace {

int Byte(float channel) {
    if (std::isnan(channel)) return 0;
    const float v = std::round(channel * 255.0f);
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<int>(v);
}

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of two hexadecimal digits at i, or -1.
int ByteAt(std::string_view text, size_t i) {
    const int hi = Digit(text[i]), lo = Digit(text[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

hearth::Color Grayscale(const hearth::Color& c) {
    const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return {luma, luma, luma, 1.0f};
}

std::string Hex(const hearth::Color& c, bool addHashTag) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(9);
    if (addHashTag) out.push_back('#');
    for (float channel : {c.r, c.g, c.b, c.a}) {
        const int b = Byte(channel);
        out.push_back(DIGITS[b >> 4]);
        out.push_back(DIGITS[b & 15]);
    }
    return out;
}

hearth::Color HexToColor(std::string_view hex, uint8_t defaultAlpha) {
    const std::string_view text = !hex.empty() && hex.front() == '#' ? hex.substr(1) : hex;
    const float fallbackAlpha = defaultAlpha / 255.0f;
    int r = -1, g = -1, b = -1, a = defaultAlpha;
    if (text.size() >= 6) {
        r = ByteAt(text, 0);
        g = ByteAt(text, 2);
        b = ByteAt(text, 4);
        if (text.size() == 8) a = ByteAt(text, 6);
    }
    if (r < 0 || g < 0 || b < 0 || a < 0) {
        hearth::Log::Warning("Not a hexadecimal colour: \"" + std::string(hex) + "\"");
        return {0, 0, 0, fallbackAlpha};
    }
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

hearth::Color WithBrightness(const hearth::Color& c, float f) {
    if (f < 0) return {c.r * (1 + f), c.g * (1 + f), c.b * (1 + f), c.a};
    return {c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a};
}

hearth::Color Opaque(const hearth::Color& c) { return {c.r, c.g, c.b, 1.0f}; }
hearth::Color Invert(const hearth::Color& c) { return {1 - c.r, 1 - c.g, 1 - c.b, c.a}; }
hearth::Color WithAlpha(const hearth::Color& c, float alpha) { return {c.r, c.g, c.b, alpha}; }

}  // namespace chimney::ColorExtension
