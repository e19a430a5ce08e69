#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chimney::base64 {

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks).
std::string Encode(std::span<const std::uint8_t> bytes);
// The same, appended to `out` (no allocation when `out` has room).
void AppendEncoded(std::span<const std::uint8_t> bytes, std::string& out);

// Strict decoding: the length must be a multiple of four, only the alphabet may appear, and
// at most two "=" only at the end. On failure gives nothing and, when `error` is given, a
// message saying what is wrong (never the text itself).
std::optional<std::vector<std::uint8_t>> Decode(std::string_view text, std::string* error = nullptr);

} // namespace chimney::base64
