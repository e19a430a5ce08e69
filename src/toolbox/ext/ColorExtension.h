#pragma once
// Colour operations: grey, hexadecimal text both ways, brightness shades, alpha and inversion.
// Channels are floats meant to lie in 0..1; the text forms clamp out-of-range channels.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace chimney::ColorExtension {

// Luma 0.299 r + 0.587 g + 0.114 b in r, g and b; alpha 1.
hearth::Color Grayscale(const hearth::Color& color);
// "#RRGGBBAA" (uppercase; each channel x 255, rounded and clamped to 0..255); without the
// hash when addHashTag is false. A NaN channel is written as 00.
std::string Hex(const hearth::Color& color, bool addHashTag = true);
// "#RRGGBB" or "#RRGGBBAA" (the hash optional): red, green and blue from the first six
// digits, alpha from the last two when exactly eight digits are given, else defaultAlpha.
// Text that is not such a colour logs a warning and gives opaque-black (alpha defaultAlpha).
hearth::Color HexToColor(std::string_view hex, uint8_t defaultAlpha = 255);
// Negative brightness darkens (r, g, b times 1 + brightness); zero or positive moves each
// channel towards 1 by that fraction. Alpha is kept.
hearth::Color WithBrightness(const hearth::Color& color, float brightness);
hearth::Color Opaque(const hearth::Color& color);
// r, g, b replaced by 1 minus themselves; alpha kept.
hearth::Color Invert(const hearth::Color& color);
hearth::Color WithAlpha(const hearth::Color& color, float alpha);

}  // namespace chimney::ColorExtension
