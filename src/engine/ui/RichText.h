#pragma once
// Rich-text markup: <b>, <i>, <size=N>, <color=#RRGGBB[AA]> or a colour name, each closed by
// its </tag>. A tag that is malformed, unknown or left unmatched is shown as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace hearth {

struct TextSpan {
    uint32_t start = 0, end = 0;  // byte range in the plain text
    bool bold = false;
    bool italic = false;
    float size = 0;               // 0: the label's size
    std::optional<Color> color;   // none: the label's colour
};

namespace RichText {
// Splits markup into plain text and styled spans covering it in order (no empty spans).
void Parse(std::string_view markup, std::string& plain, std::vector<TextSpan>& spans);
// A colour from "#RRGGBB", "#RRGGBBAA" or a name (red, green, blue, white, black, yellow,
// cyan, magenta, grey/gray, orange, purple, brown, lime, navy, olive, teal, silver, maroon,
// aqua, fuchsia, lightblue, darkblue).
std::optional<Color> ParseColor(std::string_view text);
// The markup with every tag removed.
std::string Strip(std::string_view markup);
}  // namespace RichText

}  // namespace hearth
