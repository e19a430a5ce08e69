#include "codec/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

namespace chimney::base64 {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeReverse() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> REVERSE = MakeReverse();

// Input bytes per call of the encoder: whole groups of three, whose text (and the terminating
// NUL the encoder writes) fits the stack buffer.
constexpr std::size_t ENCODE_CHUNK = 768;
// Characters per call of the decoder: whole groups of four, far inside its int length.
constexpr std::size_t DECODE_CHUNK = std::size_t{1} << 20;

bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// What OpenSSL's block decoder does not check: it takes "=" anywhere for a zero, skips white
// space at either end and ignores the bits padding drops. Gives the padding's length.
bool Validate(std::string_view text, std::size_t& padding, std::string* error) {
    if (text.size() % 4 != 0) {
        return Fail(error, "Invalid Base64 text: its length is not a multiple of 4");
    }
    padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    const std::size_t dataLength = text.size() - padding;
    for (std::size_t i = 0; i < dataLength; ++i) {
        if (REVERSE[static_cast<unsigned char>(text[i])] < 0) {
            return Fail(error, text[i] == '=' ? "Invalid Base64 text: padding in the middle"
                                              : "Invalid Base64 text: a character outside the alphabet");
        }
    }
    if (padding > 0) {
        const int last = REVERSE[static_cast<unsigned char>(text[dataLength - 1])];
        const int dropped = padding == 1 ? (last & 0x03) : (last & 0x0F);
        if (dropped != 0) {
            return Fail(error, "Invalid Base64 text: bits set that the padding drops");
        }
    }
    return true;
}

template <typename Bytes>
std::optional<Bytes> DecodeInto(std::string_view text, std::string* error) {
    std::size_t padding = 0;
    if (!Validate(text, padding, error)) {
        return std::nullopt;
    }
    Bytes out(text.size() / 4 * 3, 0);
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); at += DECODE_CHUNK) {
        const std::size_t n = std::min(DECODE_CHUNK, text.size() - at);
        const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()) + written,
                                        reinterpret_cast<const unsigned char*>(text.data()) + at, static_cast<int>(n));
        if (got < 0) {
            Fail(error, "Invalid Base64 text: refused by the decoder");
            return std::nullopt;
        }
        written += static_cast<std::size_t>(got);
    }
    // The decoder writes the padding's groups out in full, zeros for the "=".
    out.resize(written - padding);
    return out;
}

} // namespace

void AppendEncoded(std::span<const std::uint8_t> bytes, std::string& out) {
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::array<unsigned char, ENCODE_CHUNK / 3 * 4 + 1> text;
    for (std::size_t at = 0; at < bytes.size(); at += ENCODE_CHUNK) {
        const std::size_t n = std::min(ENCODE_CHUNK, bytes.size() - at);
        const int written = EVP_EncodeBlock(text.data(), bytes.data() + at, static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(written));
    }
}

std::string Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    AppendEncoded(bytes, out);
    return out;
}

std::string Encode(std::string_view bytes) {
    return Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> Decode(std::string_view text, std::string* error) {
    return DecodeInto<std::vector<std::uint8_t>>(text, error);
}

std::optional<std::string> DecodeToString(std::string_view text, std::string* error) {
    return DecodeInto<std::string>(text, error);
}

} // namespace chimney::base64
