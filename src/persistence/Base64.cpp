/*
 * Converts bytes to padded Base64 text and back. Encoding takes three bytes at a time into four
 * characters and pads the remainder; decoding looks each character up in a reverse table built
 * from the same alphabet at compile time, and rejects the whole text at the first bad character.
 */
#include "persistence/Base64.h"

#include <array>

namespace chimney::base64 {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeReverse() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        // -1 marks characters outside the alphabet, and '=' is one of them.
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> REVERSE = MakeReverse();

bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

} // namespace

std::string Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    AppendEncoded(bytes, out);
    return out;
}

void AppendEncoded(std::span<const std::uint8_t> bytes, std::string& out) {
    // Every started group of three bytes takes four characters: for 4 bytes, (4 + 2) / 3 * 4 gives
    // 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.push_back(ALPHABET[(n >> 6) & 63]);
        out.push_back(ALPHABET[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte fills two characters: 77 splits into 19 and 16, giving "TQ==".
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.push_back(ALPHABET[(n >> 6) & 63]);
        out.push_back('=');
    }
}

std::optional<std::vector<std::uint8_t>> Decode(std::string_view text, std::string* error) {
    if (text.size() % 4 != 0) {
        Fail(error, "Invalid Base64 text: its length is not a multiple of 4");
        return std::nullopt;
    }
    std::size_t padding = 0;
    // At most two closing '=' count as padding. In "====" the first two remain as data and are
    // refused in the loop.
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t dataLength = text.size() - padding;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        const std::int8_t value = REVERSE[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            Fail(error, text[i] == '=' ? "Invalid Base64 text: padding in the middle"
                                       : "Invalid Base64 text: a character outside the alphabet");
            return std::nullopt;
        }
        // Older bits are never cleared; they shift out at the top, and the mask below picks the
        // newest whole byte. For "TQ==" the values 19 and 16 make 1232 with 12 bits; shifting
        // right by 4 gives 77, and the last 4 bits are dropped.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace chimney::base64
