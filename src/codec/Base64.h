#pragma once
// Standard Base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks) on OpenSSL's encoder and
// decoder: the one Base64 of the preference store, the player records, the desktop game
// services and the game-services server.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chimney::base64 {

std::string Encode(std::span<const std::uint8_t> bytes);
std::string Encode(std::string_view bytes);
// The same, appended to `out` (no allocation when `out` has room).
void AppendEncoded(std::span<const std::uint8_t> bytes, std::string& out);

// Strict decoding: the length must be a multiple of four, only the alphabet may appear, at most
// two "=" only at the end, and the bits the padding drops must be zero (so each byte string
// has exactly one encoding). On failure gives nothing and, when `error` is given, a message
// saying what is wrong (never the text itself).
std::optional<std::vector<std::uint8_t>> Decode(std::string_view text, std::string* error = nullptr);
// The same, the bytes as a string.
std::optional<std::string> DecodeToString(std::string_view text, std::string* error = nullptr);

} // namespace chimney::base64
