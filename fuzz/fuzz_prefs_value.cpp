// Stored preference values, read back as every type the game asks for. The first byte picks
// how the rest is stored. Even: the rest is the raw stored text, as a damaged or edited store
// would hold it (the cipher layer). Odd: the rest is the plain text, enciphered as the store
// would encipher it behind the prefix that bits 1-2 pick ("ABC-", "DEF-", "GHI-" or none), so
// the readers behind the cipher (Base64, dates, spans, numbers) see what the fuzzer writes.
// Reading never crashes, and (a violation aborts):
// - a value that cannot be deciphered reads as the default, whatever the type;
// - a deciphered text that is not the Base64 text of four or more bytes is no integer, float
//   or bool, so those read as their default; one that is reads as those bytes, not the default;
// - a date, a time span or a 64-bit integer reads as the default when its text does not parse;
// - every read gives either the stored value or the default: two reads with different
//   defaults give the same value, or each its own default.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzWorld.h"
#include "engine/PlayerPrefs.h"
#include "codec/Base64.h"
#include "persistence/DateTime.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/SimpleEncryption.h"
#include "persistence/TimeSpan.h"

namespace {

using chimney::EncryptedPlayerPrefs;

[[noreturn]] void Violated() { std::abort(); }

// The stored value or the default: never a third thing, never the other call's default.
template <typename T, typename Same>
void ValueOrDefault(const T& a, const T& defaultA, const T& b, const T& defaultB, Same same) {
    if (same(a, b)) return;
    if (same(a, defaultA) && same(b, defaultB)) return;
    Violated();
}

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::StartQuietEngine();
    if (size == 0) return 0;
    const std::string key = "Fuzz.VALUE";
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string stored = rest;
    if (data[0] & 1) {
        static constexpr const char* PREFIXES[] = {"ABC-", "DEF-", "GHI-", ""};
        stored = std::string(PREFIXES[(data[0] >> 1) & 3]) + chimney::SimpleEncryption::EncryptString(rest);
    }
    // The raw text under the enciphered key, as a damaged store would hold it.
    hearth::PlayerPrefs::SetString(EncryptedPlayerPrefs::EncryptKey(key), stored);
    (void)EncryptedPlayerPrefs::GetValue(key);

    const auto eq = [](const auto& x, const auto& y) { return x == y; };
    const std::string textA = EncryptedPlayerPrefs::GetString(key, "\x01-default-a");
    const std::string textB = EncryptedPlayerPrefs::GetString(key, "\x01-default-b");
    ValueOrDefault(textA, std::string("\x01-default-a"), textB, std::string("\x01-default-b"), eq);
    const bool deciphered = textA == textB;

    const std::int32_t intA = EncryptedPlayerPrefs::GetInt(key, 7), intB = EncryptedPlayerPrefs::GetInt(key, -3);
    const float floatA = EncryptedPlayerPrefs::GetFloat(key, 0.5f), floatB = EncryptedPlayerPrefs::GetFloat(key, -2.0f);
    const bool boolA = EncryptedPlayerPrefs::GetBool(key, true), boolB = EncryptedPlayerPrefs::GetBool(key, false);
    const std::int64_t longA = EncryptedPlayerPrefs::GetLong(key, 9), longB = EncryptedPlayerPrefs::GetLong(key, -9);
    const chimney::DateTime dayA(1234567), dayB(7654321);
    const chimney::DateTime dateA = EncryptedPlayerPrefs::GetDateTime(key, dayA);
    const chimney::DateTime dateB = EncryptedPlayerPrefs::GetDateTime(key, dayB);
    const chimney::TimeSpan spanDefaultA(11), spanDefaultB(-22);
    const chimney::TimeSpan spanA = EncryptedPlayerPrefs::GetTimeSpan(key, spanDefaultA);
    const chimney::TimeSpan spanB = EncryptedPlayerPrefs::GetTimeSpan(key, spanDefaultB);
    ValueOrDefault(intA, 7, intB, -3, eq);
    ValueOrDefault(floatA, 0.5f, floatB, -2.0f, SameFloat);
    ValueOrDefault(boolA, true, boolB, false, eq);
    ValueOrDefault(longA, std::int64_t{9}, longB, std::int64_t{-9}, eq);
    ValueOrDefault(dateA, dayA, dateB, dayB, eq);
    ValueOrDefault(spanA, spanDefaultA, spanB, spanDefaultB, eq);

    // The integer, float and bool reads: four bytes of Base64 inside the deciphered text.
    const auto bytes = deciphered ? chimney::base64::Decode(textA) : std::nullopt;
    const bool fourBytes = bytes && bytes->size() >= 4;
    if (!fourBytes) {
        if (intA != 7 || intB != -3 || !SameFloat(floatA, 0.5f) || !SameFloat(floatB, -2.0f) || !boolA || boolB)
            Violated();
    } else {
        const std::uint32_t bits = std::uint32_t{(*bytes)[0]} | std::uint32_t{(*bytes)[1]} << 8 |
                                   std::uint32_t{(*bytes)[2]} << 16 | std::uint32_t{(*bytes)[3]} << 24;
        float asFloat;
        std::memcpy(&asFloat, &bits, sizeof asFloat);
        if (intA != static_cast<std::int32_t>(bits) || intB != intA || !SameFloat(floatA, asFloat) || boolA != (bits != 0))
            Violated();
    }
    // Dates, spans and longs: texts that must parse.
    const std::string text = deciphered ? textA : std::string();
    if (text.empty() || !chimney::DateTime::ParseRoundTrip(text)) {
        if (dateA != dayA || dateB != dayB) Violated();
    }
    if (text.empty() || !chimney::TimeSpan::Parse(text)) {
        if (spanA != spanDefaultA || spanB != spanDefaultB) Violated();
    }
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) {
        if (longA != 9 || longB != -9) Violated();
    }
    // The plain text forms of dates and spans are read from stored text too.
    (void)chimney::DateTime::ParseRoundTrip(rest);
    (void)chimney::DateTime::ParseIso(rest);
    return 0;
}
