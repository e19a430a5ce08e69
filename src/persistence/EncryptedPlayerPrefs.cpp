#include "persistence/EncryptedPlayerPrefs.h"

#include <charconv>
#include <iterator>
#include <unordered_map>

#include "engine/PlayerPrefs.h"
#include "persistence/SimpleEncryption.h"

namespace chimney {
namespace {

constexpr std::size_t PREFIX_LENGTH = 4;

// The stored key of a plain key. ECB with a fixed key enciphers a key the same way every
// time, so each thread remembers the keys it has enciphered (the record keys are a small,
// fixed set): a get or set of a known key allocates nothing.
const std::string& StoredKey(std::string_view key) {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    thread_local std::unordered_map<std::string, std::string, Hash, std::equal_to<>> cache;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::string stored = EncryptedPlayerPrefs::EncryptKey(key);
    if (stored.size() == EncryptedPlayerPrefs::KEY_PREFIX.size()) {  // the cipher failed: do not keep it
        thread_local std::string failed;
        failed = std::move(stored);
        return failed;
    }
    if (cache.size() >= 4096) cache.clear();
    return cache.emplace(std::string(key), std::move(stored)).first->second;
}

// Writes prefix + cipher text under the stored key of `key`, building the value in a buffer
// that this thread reuses, so steady-state writes allocate nothing.
template <typename AppendCipher>
void WriteEntry(std::string_view key, std::string_view prefix, AppendCipher&& appendCipher) {
    const std::string& storedKey = StoredKey(key);
    if (storedKey.size() == EncryptedPlayerPrefs::KEY_PREFIX.size()) return;  // the key did not encipher
    thread_local std::string value;
    value.assign(prefix);
    if (!appendCipher(value)) return;  // the cipher logged; nothing is written
    hearth::PlayerPrefs::SetString(storedKey, value);
}

// The raw stored value of a plain key; an absent entry reads as the empty text.
const std::string& RawValue(std::string_view key) { return hearth::PlayerPrefs::GetString(StoredKey(key)); }

// The cipher text after the type prefix, or nothing when the raw value is absent (or too
// short to have been written here, which reads the same way).
bool CipherOf(std::string_view key, std::string& cipher) {
    const std::string& raw = RawValue(key);
    if (raw.size() < PREFIX_LENGTH) {
        return false;
    }
    cipher.assign(raw, PREFIX_LENGTH);
    return true;
}

} // namespace

std::string EncryptedPlayerPrefs::EncryptKey(std::string_view key) {
    std::string stored(KEY_PREFIX);
    stored += SimpleEncryption::EncryptString(key);
    return stored;
}

bool EncryptedPlayerPrefs::IsEncryptedKey(std::string_view key) { return key.starts_with(KEY_PREFIX); }

std::string EncryptedPlayerPrefs::DecryptKey(std::string_view encryptedKey) {
    std::string plain;
    if (encryptedKey.size() >= PREFIX_LENGTH &&
        SimpleEncryption::DecryptString(encryptedKey.substr(PREFIX_LENGTH), plain)) {
        return plain;
    }
    return std::string(encryptedKey);
}

void EncryptedPlayerPrefs::SetString(std::string_view key, std::string_view value) {
    WriteEntry(key, VALUE_STRING_PREFIX, [&](std::string& out) { return SimpleEncryption::AppendEncryptedString(value, out); });
}

void EncryptedPlayerPrefs::SetInt(std::string_view key, std::int32_t value) {
    WriteEntry(key, VALUE_INT_PREFIX, [&](std::string& out) { return SimpleEncryption::AppendEncryptedInt(value, out); });
}

void EncryptedPlayerPrefs::SetFloat(std::string_view key, float value) {
    WriteEntry(key, VALUE_FLOAT_PREFIX, [&](std::string& out) { return SimpleEncryption::AppendEncryptedFloat(value, out); });
}

void EncryptedPlayerPrefs::SetBool(std::string_view key, bool value) { SetInt(key, value ? 1 : 0); }

void EncryptedPlayerPrefs::SetDateTime(std::string_view key, const DateTime& value) {
    SetString(key, value.ToRoundTripString());
}

void EncryptedPlayerPrefs::SetTimeSpan(std::string_view key, TimeSpan value) {
    SetString(key, value.ToString());
}

void EncryptedPlayerPrefs::SetLong(std::string_view key, std::int64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    SetString(key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string EncryptedPlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string cipher;
    std::string value;
    if (!CipherOf(key, cipher) || !SimpleEncryption::DecryptString(cipher, value)) {
        return std::string(defaultValue);
    }
    return value;
}

std::int32_t EncryptedPlayerPrefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    std::string cipher;
    std::int32_t value = 0;
    if (!CipherOf(key, cipher) || !SimpleEncryption::DecryptInt(cipher, value)) {
        return defaultValue;
    }
    return value;
}

float EncryptedPlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    std::string cipher;
    float value = 0.0f;
    if (!CipherOf(key, cipher) || !SimpleEncryption::DecryptFloat(cipher, value)) {
        return defaultValue;
    }
    return value;
}

bool EncryptedPlayerPrefs::GetBool(std::string_view key, bool defaultValue) {
    return GetInt(key, defaultValue ? 1 : 0) != 0;
}

DateTime EncryptedPlayerPrefs::GetDateTime(std::string_view key, const DateTime& defaultValue) {
    const std::string text = GetString(key, "");
    if (text.empty()) {
        return defaultValue;
    }
    return DateTime::ParseRoundTrip(text).value_or(defaultValue);
}

TimeSpan EncryptedPlayerPrefs::GetTimeSpan(std::string_view key, TimeSpan defaultValue) {
    const std::string text = GetString(key, "");
    if (text.empty()) {
        return defaultValue;
    }
    return TimeSpan::Parse(text).value_or(defaultValue);
}

std::int64_t EncryptedPlayerPrefs::GetLong(std::string_view key, std::int64_t defaultValue) {
    const std::string text = GetString(key, "");
    if (text.empty()) {
        return defaultValue;
    }
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return defaultValue;
        }
    }
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || ptr != end) {
        return defaultValue;
    }
    return value;
}

PrefsValue EncryptedPlayerPrefs::GetValue(std::string_view key) {
    return GetValue(key, PrefsValue(RawValue(key)));
}

PrefsValue EncryptedPlayerPrefs::GetValue(std::string_view key, const PrefsValue& encryptedValue) {
    const std::string* text = std::get_if<std::string>(&encryptedValue);
    if (text == nullptr) {
        return encryptedValue;
    }
    const std::string_view raw(*text);
    if (raw.starts_with(VALUE_FLOAT_PREFIX)) {
        return GetFloat(key, 0.0f);
    }
    if (raw.starts_with(VALUE_INT_PREFIX)) {
        return GetInt(key, 0);
    }
    if (raw.starts_with(VALUE_STRING_PREFIX)) {
        return GetString(key, "");
    }
    return encryptedValue;
}

} // namespace chimney
