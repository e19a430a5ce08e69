#include "codec/Base64.h"
#include "persistence/SimpleEncryption.h"

#include "engine/Log.h"
#include "persistence/PrefsKey.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace chimney {
namespace {

// Deciphers with OpenSSL directly (its own Base64 and AES-256-ECB), the way any standard tool
// given the key would, so the cipher's output is checked against an independent reading.
std::string DecipherWithOpenSsl(const std::string& base64Text) {
    // Decoding yields three bytes for four characters, so a buffer as long as the text is large
    // enough.
    std::vector<unsigned char> cipher(base64Text.size());
    int length = EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64Text.data()),
                                 static_cast<int>(base64Text.size()));
    if (length < 0) {
        return "<not base64>";
    }
    // EVP_DecodeBlock counts the padding characters as zero bytes.
    if (base64Text.ends_with("==")) {
        // 24 characters ending in "==" decode to 18 bytes, of which 16 are real. Without the
        // correction the length would not be a whole number of blocks and the final step would
        // fail.
        length -= 2;
    } else if (base64Text.ends_with("=")) {
        length -= 1;
    }
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // OpenSSL may write up to one block more than it is given, hence the 16 spare bytes.
    std::vector<unsigned char> plain(static_cast<std::size_t>(length) + 16);
    int written = 0;
    int last = 0;
    // The chain stops at the first step that fails. The final call checks and removes the PKCS#7
    // padding, writing behind what the update call produced, so the full length is written + last.
    const bool ok =
        EVP_DecryptInit_ex(context, EVP_aes_256_ecb(), nullptr, generated::PREFS_KEY.data(), nullptr) == 1 &&
        EVP_DecryptUpdate(context, plain.data(), &written, cipher.data(), length) == 1 &&
        EVP_DecryptFinal_ex(context, plain.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        return "<not deciphered>";
    }
    return std::string(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(written + last));
}

TEST(SimpleEncryptionTest, CipherTextIsStandardAes256EcbWithPkcs7) {
    // 15 bytes leave room for one padding byte, while 0 and 16 bytes need a whole block of
    // padding. The last text has characters of more than one byte.
    for (const std::string& plain : {std::string(), std::string("hello"), std::string(15, 'x'),
                                    std::string(16, 'x'), std::string("Grüße, 雪 ☃")}) {
        const std::string cipher = SimpleEncryption::EncryptString(plain);
        EXPECT_EQ(DecipherWithOpenSsl(cipher), plain);
        // ECB takes no initialisation vector, so equal text under one key gives equal cipher text.
        EXPECT_EQ(cipher, SimpleEncryption::EncryptString(plain)) << "the same text, the same cipher";
        std::string back;
        EXPECT_TRUE(SimpleEncryption::DecryptString(cipher, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(SimpleEncryptionTest, CipherTextLengthFollowsWholeBlocks) {
    struct Case {
        std::size_t plainBytes;
        std::size_t base64Length;
    };
    // Padding always adds 1 to 16 bytes, and Base64 turns each started group of three bytes into
    // four characters. 15 bytes pad to 16 and give 24 characters; 16 pad to 32 and give 44; 48 pad
    // to 64 and give 88.
    for (const Case c : {Case{0, 24}, Case{15, 24}, Case{16, 44}, Case{31, 44}, Case{32, 64},
                         Case{47, 64}, Case{48, 88}}) {
        EXPECT_EQ(SimpleEncryption::EncryptString(std::string(c.plainBytes, 'k')).size(), c.base64Length)
            << c.plainBytes;
    }
}

TEST(SimpleEncryptionTest, DamagedCipherTextLogsOneErrorAndGivesNothing) {
    const std::string sixteen = SimpleEncryption::EncryptString(std::string(16, 'a'));
    const std::vector<std::uint8_t> blocks = base64::Decode(sixteen).value();
    // Sixteen 'a' fill the first block and the padding sits in the second. With that cut off, the
    // last byte is 'a' (97), above the largest valid padding value of 16.
    const std::string firstBlockOnly =
        base64::Encode(std::vector<std::uint8_t>(blocks.begin(), blocks.begin() + 16));
    const std::string damaged[] = {
        "not base64!",  // outside the alphabet
        "abc",          // length not a multiple of four
        "AAAA",         // three bytes: not a whole block
        "",             // no block at all
        firstBlockOnly, // a block whose last byte is no valid padding
    };
    for (const std::string& text : damaged) {
        // A new capture for each text makes the counts below belong to that text alone.
        hearth::LogCapture logs;
        // Starts non-empty to prove that a failed call clears the output instead of leaving the
        // old value.
        std::string value = "stale";
        EXPECT_FALSE(SimpleEncryption::DecryptString(text, value)) << text;
        EXPECT_EQ(value, "");
        EXPECT_EQ(logs.Count(hearth::LogLevel::Error), 1) << text;
        EXPECT_EQ(logs.Lines().size(), 1u) << text;
    }
}

TEST(SimpleEncryptionTest, IntegersAndFloatsTravelAsBase64OfTheirFourBytes) {
    std::string inner;
    ASSERT_TRUE(SimpleEncryption::DecryptString(SimpleEncryption::EncryptInt(1), inner));
    // The bytes go lowest first: 1 is 01 00 00 00, or "AQAAAA==". 1.0f has the bits 3F800000, so
    // its bytes are 00 00 80 3F, or "AACAPw==".
    EXPECT_EQ(inner, "AQAAAA==");
    ASSERT_TRUE(SimpleEncryption::DecryptString(SimpleEncryption::EncryptFloat(1.0f), inner));
    EXPECT_EQ(inner, "AACAPw==");

    for (const std::int32_t v : {0, 1, -1, INT32_MIN, INT32_MAX}) {
        // A value not in the list, so an output left unwritten would be noticed.
        std::int32_t back = 12345;
        EXPECT_TRUE(SimpleEncryption::DecryptInt(SimpleEncryption::EncryptInt(v), back));
        EXPECT_EQ(back, v);
    }
    float f = 0;
    EXPECT_TRUE(SimpleEncryption::DecryptFloat(SimpleEncryption::EncryptFloat(-0.1f), f));
    // Exact comparison is right here because the bits travel unchanged, with no decimal text in
    // between.
    EXPECT_EQ(f, -0.1f);
}

TEST(SimpleEncryptionTest, InnerTextThatIsNotFourBytesFailsWithOneError) {
    // The outer cipher text is valid each time, so the failure lies in the inner text: not Base64,
    // one byte only, or no bytes.
    for (const char* inner : {"hello", "AQ==", ""}) {
        hearth::LogCapture logs;
        std::int32_t value = 99;
        EXPECT_FALSE(SimpleEncryption::DecryptInt(SimpleEncryption::EncryptString(inner), value)) << inner;
        EXPECT_EQ(value, 0);
        float f = 9.0f;
        EXPECT_FALSE(SimpleEncryption::DecryptFloat(SimpleEncryption::EncryptString(inner), f)) << inner;
        EXPECT_EQ(f, 0.0f);
        // One error from the integer call and one from the float call.
        EXPECT_EQ(logs.Count(hearth::LogLevel::Error), 2) << inner;
    }
    // More than four bytes: the first four count.
    std::int32_t value = 0;
    // The inner text decodes to 02 00 00 00 FF; the fifth byte is ignored, which leaves 2.
    EXPECT_TRUE(SimpleEncryption::DecryptInt(SimpleEncryption::EncryptString("AgAAAP8="), value));
    EXPECT_EQ(value, 2);
}

TEST(SimpleEncryptionTest, InvalidUtf8IsReplacedRatherThanPassedOn) {
    std::string value;
    // The literal is split after \xFF because a following b would be read as another hex digit.
    // \xC3 opens a two-byte character that never ends, so it too becomes U+FFFD, the bytes EF BF
    // BD.
    ASSERT_TRUE(SimpleEncryption::DecryptString(SimpleEncryption::EncryptString("a\xFF" "b\xC3"), value));
    EXPECT_EQ(value, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

} // namespace
} // namespace chimney
