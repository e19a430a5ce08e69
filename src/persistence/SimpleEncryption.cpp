#include "persistence/SimpleEncryption.h"

#include "engine/Log.h"
#include "codec/Base64.h"
#include "persistence/PrefsKey.h" // generated into the build folder from CHIMNEY_PREFS_KEY

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace chimney {
namespace {

// The AES block size in bytes; cipher text is always a whole number of such blocks.
constexpr int BLOCK_SIZE = 16;

// The shared cipher object: the AES-256-ECB cipher and one encrypting and one decrypting
// context whose key schedule is set up once.
struct Provider {
    EVP_CIPHER* Cipher = nullptr;
    EVP_CIPHER_CTX* Encryptor = nullptr;
    EVP_CIPHER_CTX* Decryptor = nullptr;

    // The null checks come first, so the init calls never see a missing object. AES-256 takes 32
    // bytes from KEY.data() without being told a length, so the key must hold at least that many.
    Provider() {
        const auto& KEY = generated::PREFS_KEY;
        Cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
        Encryptor = EVP_CIPHER_CTX_new();
        Decryptor = EVP_CIPHER_CTX_new();
        if (Cipher == nullptr || Encryptor == nullptr || Decryptor == nullptr ||
            EVP_EncryptInit_ex2(Encryptor, Cipher, KEY.data(), nullptr, nullptr) != 1 ||
            EVP_DecryptInit_ex2(Decryptor, Cipher, KEY.data(), nullptr, nullptr) != 1) {
            hearth::Log::Error("SimpleEncryption: the AES-256-ECB cipher is not available");
            Release();
        }
    }
    ~Provider() { Release(); }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Also handles a half-built provider, since the OpenSSL free functions accept null. Resetting
    // the pointers keeps the destructor from freeing twice and makes CopyOf return null from then
    // on.
    void Release() {
        EVP_CIPHER_CTX_free(Encryptor);
        EVP_CIPHER_CTX_free(Decryptor);
        EVP_CIPHER_free(Cipher);
        Encryptor = nullptr;
        Decryptor = nullptr;
        Cipher = nullptr;
    }
    bool IsValid() const { return Cipher != nullptr; }
};

// A function-local static is built once even when several threads arrive together. A failed setup
// is not retried: the provider stays empty for the rest of the run.
Provider& SharedProvider() {
    static Provider provider;
    return provider;
}

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// Copies the key schedule along with the context, so the copy needs no key of its own and is
// independent of the prototype.
Context CopyOf(EVP_CIPHER_CTX* prototype) {
    if (prototype == nullptr) {
        return nullptr;
    }
    Context context(EVP_CIPHER_CTX_new());
    if (context == nullptr || EVP_CIPHER_CTX_copy(context.get(), prototype) != 1) {
        return nullptr;
    }
    return context;
}

// The encryptor or decryptor of this call: a copy of the shared context made once per
// thread and re-armed for every call (the key schedule is kept), so calls on different
// threads never share cipher state and a call allocates no cipher objects.
EVP_CIPHER_CTX* ContextForCall(bool encrypt) {
    // Encrypting and decrypting need separate slots, as each context is set up for one direction.
    // A failed copy leaves its slot null, and the next call tries again.
    thread_local Context encryptor;
    thread_local Context decryptor;
    Context& context = encrypt ? encryptor : decryptor;
    if (context == nullptr) {
        Provider& provider = SharedProvider();
        context = CopyOf(encrypt ? provider.Encryptor : provider.Decryptor);
        if (context == nullptr) {
            return nullptr;
        }
    }
    // Null cipher, key and IV keep the present ones and only reset the running state. Without
    // this, data left by a call that failed midway would mix into the next text.
    const int armed = encrypt ? EVP_EncryptInit_ex2(context.get(), nullptr, nullptr, nullptr, nullptr)
                              : EVP_DecryptInit_ex2(context.get(), nullptr, nullptr, nullptr, nullptr);
    return armed == 1 ? context.get() : nullptr;
}

// Appends `bytes` as UTF-8, replacing each byte that does not start or continue a valid
// sequence by U+FFFD, the way a lenient UTF-8 decoder reads damaged text.
void AppendUtf8(std::string& out, const std::uint8_t* bytes, std::size_t length) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t lead = bytes[i];
        std::size_t size = 0;
        // The allowed range of the second byte depends on the lead: E0 and F0 raise the lower
        // bound to exclude overlong forms, ED lowers the upper one to exclude surrogates, and F4
        // lowers it to stop at U+10FFFF. Later bytes use 80 to BF.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            size = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // A size of 0 marks a byte that cannot start a sequence; the length test keeps the loop
        // from reading past the end.
        bool valid = size != 0 && i + size <= length;
        for (std::size_t k = 1; valid && k < size; ++k) {
            const std::uint8_t next = bytes[i + k];
            const std::uint8_t min = k == 1 ? low : 0x80;
            const std::uint8_t max = k == 1 ? high : 0xBF;
            valid = next >= min && next <= max;
        }
        if (valid) {
            out.append(reinterpret_cast<const char*>(bytes + i), size);
            i += size;
        } else {
            out.append(REPLACEMENT, 3);
            // Moves on by one byte only, so the bytes after a bad lead are examined again. E2 82
            // 41 gives two replacements, for E2 and 82, and then the letter A.
            ++i;
        }
    }
}

// Shifting instead of copying memory gives the same byte order on every host: 1 becomes 01 00 00
// 00 and then "AQAAAA==".
std::string FourBytesBase64(std::uint32_t bits) {
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>((bits >> 8) & 0xFF),
        static_cast<std::uint8_t>((bits >> 16) & 0xFF), static_cast<std::uint8_t>((bits >> 24) & 0xFF)};
    return base64::Encode(bytes);
}

// The inner layer of DecryptInt / DecryptFloat: the first four little-endian bytes of a
// Base64 text.
bool ReadFourBytes(const std::string& text, std::uint32_t& bits) {
    std::string error;
    const auto bytes = base64::Decode(text, &error);
    if (!bytes) {
        hearth::Log::Error("SimpleEncryption: cannot read a 32-bit value: " + error);
        return false;
    }
    // Fewer than four bytes is an error, while bytes beyond the fourth are ignored.
    if (bytes->size() < 4) {
        hearth::Log::Error(
            "SimpleEncryption: cannot read a 32-bit value: fewer than 4 bytes in the text");
        return false;
    }
    bits = std::uint32_t{(*bytes)[0]} | (std::uint32_t{(*bytes)[1]} << 8) |
           (std::uint32_t{(*bytes)[2]} << 16) | (std::uint32_t{(*bytes)[3]} << 24);
    return true;
}

// Both layers of DecryptInt / DecryptFloat: the cipher text, then the four bytes inside.
bool DecryptFourBytes(std::string_view encryptedString, std::uint32_t& bits) {
    std::string text;
    // The inner layer is read only when decryption succeeded, so a failure is logged once, by the
    // layer where it happened.
    return SimpleEncryption::DecryptString(encryptedString, text) && ReadFourBytes(text, bits);
}

} // namespace

// Builds the provider ahead of time, so that its cost and a possible setup error come at a chosen
// moment. Calling it is optional, as the first encryption or decryption does the same.
void SimpleEncryption::SetupProvider() { SharedProvider(); }

// Returns an empty text on failure. Success never looks like that, because even an empty value
// encrypts to one block of padding.
std::string SimpleEncryption::EncryptString(std::string_view value) {
    std::string out;
    AppendEncryptedString(value, out);
    return out;
}

// Appends to `out` only after encryption has succeeded, so a false return leaves its content as it
// was.
bool SimpleEncryption::AppendEncryptedString(std::string_view value, std::string& out) {
    EVP_CIPHER_CTX* context = ContextForCall(true);
    if (context == nullptr) {
        hearth::Log::Error("SimpleEncryption: cannot create an encryptor");
        return false;
    }
    const int length = static_cast<int>(value.size());
    thread_local std::vector<std::uint8_t> cipher;
    // Padding adds 1 to 16 bytes, so one extra block is enough: 20 bytes become 32, and 16 also
    // become 32. The buffer belongs to the thread and only grows, hence the length passed on below
    // comes from the written counts and not from its size.
    if (cipher.size() < value.size() + BLOCK_SIZE) cipher.resize(value.size() + BLOCK_SIZE);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(context, cipher.data(), &written,
                          reinterpret_cast<const unsigned char*>(value.data()), length) != 1 ||
        EVP_EncryptFinal_ex(context, cipher.data() + written, &finalWritten) != 1) {
        hearth::Log::Error("SimpleEncryption: encryption failed");
        return false;
    }
    base64::AppendEncoded(std::span<const std::uint8_t>(cipher.data(), static_cast<std::size_t>(written + finalWritten)),
                          out);
    return true;
}

bool SimpleEncryption::DecryptString(std::string_view encryptedValue, std::string& value) {
    // Cleared before the input is decoded, so `encryptedValue` must not be a view into `value`.
    value.clear();
    std::string error;
    const auto cipher = base64::Decode(encryptedValue, &error);
    if (!cipher) {
        hearth::Log::Error("SimpleEncryption: cannot decrypt: " + error);
        return false;
    }
    // Padding makes even an empty text one block long, so cipher text of zero length cannot come
    // from the encrypting side.
    if (cipher->empty() || cipher->size() % BLOCK_SIZE != 0) {
        hearth::Log::Error(
            "SimpleEncryption: cannot decrypt: the cipher text is not a whole number of blocks");
        return false;
    }
    EVP_CIPHER_CTX* context = ContextForCall(false);
    if (context == nullptr) {
        hearth::Log::Error("SimpleEncryption: cannot create a decryptor");
        return false;
    }
    // Update holds back the last block until Final has checked and removed its padding; OpenSSL
    // asks for one spare block in the output buffer. For 32 cipher bytes, Update writes 16 and
    // Final 0 to 15.
    std::vector<std::uint8_t> plain(cipher->size() + BLOCK_SIZE);
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptUpdate(context, plain.data(), &written, cipher->data(),
                          static_cast<int>(cipher->size())) != 1 ||
        EVP_DecryptFinal_ex(context, plain.data() + written, &finalWritten) != 1) {
        hearth::Log::Error("SimpleEncryption: cannot decrypt: the padding is invalid");
        return false;
    }
    // Enough for undamaged text; each replaced byte takes three bytes instead of one, so damaged
    // text may grow beyond it.
    value.reserve(static_cast<std::size_t>(written + finalWritten));
    AppendUtf8(value, plain.data(), static_cast<std::size_t>(written + finalWritten));
    return true;
}

std::string SimpleEncryption::EncryptFloat(float value) {
    std::string out;
    AppendEncryptedFloat(value, out);
    return out;
}

std::string SimpleEncryption::EncryptInt(std::int32_t value) {
    std::string out;
    AppendEncryptedInt(value, out);
    return out;
}

bool SimpleEncryption::AppendEncryptedFloat(float value, std::string& out) {
    std::uint32_t bits = 0;
    // Copies the bit pattern, not the numeric value, so negative zero and NaN survive the round
    // trip. 1.0f is 0x3F800000, which gives "AACAPw==".
    std::memcpy(&bits, &value, sizeof bits);
    return AppendEncryptedString(FourBytesBase64(bits), out);  // 8 characters: no allocation
}

bool SimpleEncryption::AppendEncryptedInt(std::int32_t value, std::string& out) {
    // The conversion to unsigned keeps all 32 bits, so negative values work too: -1 becomes FF FF
    // FF FF.
    return AppendEncryptedString(FourBytesBase64(static_cast<std::uint32_t>(value)), out);
}

bool SimpleEncryption::DecryptFloat(std::string_view encryptedString, float& value) {
    // Zeroed up front, so the caller finds 0 in `value` whenever the result is false.
    value = 0.0f;
    std::uint32_t bits = 0;
    if (!DecryptFourBytes(encryptedString, bits)) {
        return false;
    }
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool SimpleEncryption::DecryptInt(std::string_view encryptedString, std::int32_t& value) {
    value = 0;
    std::uint32_t bits = 0;
    if (!DecryptFourBytes(encryptedString, bits)) {
        return false;
    }
    // Undoes the unsigned conversion of AppendEncryptedInt: 0xFFFFFFFF becomes -1 again.
    value = static_cast<std::int32_t>(bits);
    return true;
}

} // namespace chimney
