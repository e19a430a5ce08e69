#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace chimney {

// AES with a 256-bit key in ECB mode with PKCS#7 padding; cipher text travels as standard
// Base64 without line breaks. The key is the build setting CHIMNEY_PREFS_KEY (32 ASCII bytes):
// it is compiled in from a header generated into the build folder and never leaves this class.
// The same text always enciphers to the same cipher text, which stored-key lookup relies on.
//
// Failures to decipher are logged as one error line (never with the key or any plain text)
// and reported through the result; nothing throws.
class SimpleEncryption {
public:
    // Creates the shared cipher object with the key schedule once; later calls do nothing.
    static void SetupProvider();

    // Base64 of the cipher text of the UTF-8 bytes of `value`.
    static std::string EncryptString(std::string_view value);
    // EncryptString appended to `out`; allocates nothing once this thread's buffers and
    // `out` have room. False (and `out` unchanged) when the cipher fails.
    static bool AppendEncryptedString(std::string_view value, std::string& out);
    // On failure (not Base64, not whole blocks, bad padding) logs, sets `value` to "" and
    // returns false. Bytes that are not valid UTF-8 are replaced by U+FFFD.
    static bool DecryptString(std::string_view encryptedValue, std::string& value);

    // EncryptString of the Base64 text of the four little-endian bytes of the value (a float
    // by its IEEE-754 single-precision bit pattern).
    static std::string EncryptFloat(float value);
    static std::string EncryptInt(std::int32_t value);
    static bool AppendEncryptedFloat(float value, std::string& out);
    static bool AppendEncryptedInt(std::int32_t value, std::string& out);
    // `value` becomes 0 on any failure, which is logged once.
    static bool DecryptFloat(std::string_view encryptedString, float& value);
    static bool DecryptInt(std::string_view encryptedString, std::int32_t& value);
};

} // namespace chimney
