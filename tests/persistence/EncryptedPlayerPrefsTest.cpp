#include "persistence/EncryptedPlayerPrefs.h"

#include "engine/PlayerPrefs.h"
#include "codec/Base64.h"
#include "persistence/PrefsKey.h"
#include "persistence/SimpleEncryption.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace chimney {

// Declared outside the unnamed namespace because the EnumNames specialisation below has to sit in
// the namespace of its template.
enum class ETestColor { Red = 0, Green = 1, Blue = 2 };
// Names each value, which makes SetEnum store "Blue" and not "2".
template <>
struct EnumNames<ETestColor> {
    static constexpr std::array Members = {std::pair{ETestColor::Red, std::string_view("Red")},
                                           std::pair{ETestColor::Green, std::string_view("Green")},
                                           std::pair{ETestColor::Blue, std::string_view("Blue")}};
};
// Has no EnumNames, so its values are stored as numbers. The 16-bit type gives the tests a range
// that a stored number can exceed.
enum class EUnnamed : std::int16_t { A = 3 };

namespace {

using Prefs = EncryptedPlayerPrefs;
constexpr const char* KEY = "Test.VALUE_KEY";

// A standard AES-256-ECB reading (OpenSSL's own Base64 and cipher, none of our code) with
// the given 32-byte key; "<fail>" when it does not decipher.
std::string Decipher(const std::string& base64Text, const unsigned char* key) {
    // Decoding gives three bytes for four characters, so a buffer of the text's own size is more
    // than enough.
    std::vector<unsigned char> cipher(base64Text.size() + 3);
    int length = EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64Text.data()),
                                 static_cast<int>(base64Text.size()));
    if (length < 0) {
        return "<fail>";
    }
    // EVP_DecodeBlock counts the padding characters as zero bytes. One cipher block is 24
    // characters ending in "==", reported as 18 bytes; taking off 2 gives the true 16. Left in,
    // the extra bytes would make the length no multiple of the block size and the final step would
    // fail.
    length -= base64Text.ends_with("==") ? 2 : base64Text.ends_with("=") ? 1 : 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // One block more than the input, the room that OpenSSL asks for when it deciphers with padding
    // on.
    std::vector<unsigned char> plain(static_cast<std::size_t>(length) + 16);
    int written = 0;
    int last = 0;
    // The steps run in order and stop at the first failure. ECB takes no initialisation vector,
    // hence the second nullptr. The final step checks the padding, and this is where a wrong key
    // normally shows.
    const bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
                    EVP_DecryptUpdate(context, plain.data(), &written, cipher.data(), length) == 1 &&
                    EVP_DecryptFinal_ex(context, plain.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok ? std::string(reinterpret_cast<char*>(plain.data()), static_cast<std::size_t>(written + last))
              : "<fail>";
}

// Enciphers like SimpleEncryption but with another key: a value from another build.
std::string EncipherWithKey(const std::string& plain, const unsigned char* key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so one more block always suffices.
    std::vector<unsigned char> cipher(plain.size() + 16);
    int written = 0;
    int last = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr);
    EVP_EncryptUpdate(context, cipher.data(), &written, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, cipher.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    // Room for the Base64 text and the zero byte that EVP_EncodeBlock appends. For 16 bytes this
    // is (5 + 2) × 4 + 1 = 29, where 24 characters and the zero are needed. The returned n leaves
    // the zero out.
    std::vector<unsigned char> text(((written + last) / 3 + 2) * 4 + 1);
    const int n = EVP_EncodeBlock(text.data(), cipher.data(), written + last);
    return std::string(reinterpret_cast<char*>(text.data()), static_cast<std::size_t>(n));
}

class EncryptedPlayerPrefsTest : public EngineTest {
protected:
    // Reads the entry as it is stored, prefix included: the key is enciphered to find it, but the
    // value is not deciphered.
    static std::string Raw(std::string_view key) {
        return hearth::PlayerPrefs::GetString(Prefs::EncryptKey(key));
    }
    // Puts text under the enciphered key without enciphering it, to plant damaged values.
    static void SetRaw(std::string_view key, std::string value) {
        hearth::PlayerPrefs::SetString(Prefs::EncryptKey(key), std::move(value));
    }
    int Errors() { return Logs().Count(hearth::LogLevel::Error); }
};

// Lengths follow from the cipher: the padded text fills 16-byte blocks, Base64 turns 16 bytes into
// 24 characters and 32 into 44, and the prefix adds 4, which gives 28 or 48. A 16-byte text needs
// 48 because padding then adds a whole block.
TEST_F(EncryptedPlayerPrefsTest, EveryTypeHasItsStoredFormAndReadsBack) {
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* prefix;
        // Length of the whole stored value, prefix included.
        std::size_t length;
        std::function<void()> check;
    };
    const std::string sixteen(16, 's');
    const Case cases[] = {
        {"int 1", [] { Prefs::SetInt(KEY, 1); }, "DEF-", 28,
         [] {
             // The four bytes of the int, lowest first, are 01 00 00 00, and their Base64 is the
             // text expected below. It is this text that gets enciphered, not the raw bytes.
             EXPECT_EQ(Prefs::GetInt(KEY, 7), 1);
             EXPECT_EQ(Prefs::GetString(KEY, "d"), "AQAAAA=="); // typed reads only drop the prefix
         }},
        {"float", [] { Prefs::SetFloat(KEY, -2.5f); }, "ABC-", 28,
         [] { EXPECT_EQ(Prefs::GetFloat(KEY, 0), -2.5f); }},
        {"empty text", [] { Prefs::SetString(KEY, ""); }, "GHI-", 28,
         [] { EXPECT_EQ(Prefs::GetString(KEY, "default"), ""); }},
        {"16-byte text", [&] { Prefs::SetString(KEY, sixteen); }, "GHI-", 48,
         [&] { EXPECT_EQ(Prefs::GetString(KEY, ""), sixteen); }},
        {"bool true", [] { Prefs::SetBool(KEY, true); }, "DEF-", 28,
         [] {
             // A bool is stored as the int 1 or read from any int but 0, as the case with 5 shows.
             EXPECT_EQ(Prefs::GetInt(KEY, 0), 1);
             EXPECT_TRUE(Prefs::GetBool(KEY, false));
         }},
        {"int 5 as bool", [] { Prefs::SetInt(KEY, 5); }, "DEF-", 28, [] { EXPECT_TRUE(Prefs::GetBool(KEY, false)); }},
        {"long min", [] { Prefs::SetLong(KEY, INT64_MIN); }, "GHI-", 48,
         [] {
             // A long is kept as decimal text, under the same prefix as strings. The smallest one
             // has 20 characters and so takes two blocks.
             EXPECT_EQ(Prefs::GetLong(KEY, 0), INT64_MIN);
             EXPECT_EQ(Prefs::GetString(KEY, ""), "-9223372036854775808");
         }},
        {"long max", [] { Prefs::SetLong(KEY, INT64_MAX); }, "GHI-", 48,
         [] { EXPECT_EQ(Prefs::GetLong(KEY, 0), INT64_MAX); }},
        {"utc date", [] { Prefs::SetDateTime(KEY, *DateTime::FromParts(2024, 3, 5, 14, 7, 9, 1234567, EDateTimeKind::Utc)); },
         "GHI-", 48,
         [] {
             // The trailing Z carries the UTC kind through the store, and seven fraction digits
             // keep the value exact to one tick.
             const DateTime back = Prefs::GetDateTime(KEY, DateTime());
             EXPECT_EQ(back.Kind(), EDateTimeKind::Utc);
             EXPECT_EQ(back.ToRoundTripString(), "2024-03-05T14:07:09.1234567Z");
         }},
        {"default date", [] { Prefs::SetDateTime(KEY, DateTime()); }, "GHI-", 48,
         [] {
             // A date of no stated kind has no suffix. The default of 99 ticks makes sure that the
             // 0 was read and not fallen back to.
             EXPECT_EQ(Prefs::GetString(KEY, ""), "0001-01-01T00:00:00.0000000");
             EXPECT_EQ(Prefs::GetDateTime(KEY, DateTime(99)).Ticks(), 0);
         }},
        {"negative half second", [] { Prefs::SetTimeSpan(KEY, TimeSpan(-5'000'000)); }, "GHI-", 48,
         [] {
             // There are 10,000,000 ticks in a second, so -5,000,000 is half a second, with the
             // sign in front of the whole span.
             EXPECT_EQ(Prefs::GetString(KEY, ""), "-00:00:00.5000000");
             EXPECT_EQ(Prefs::GetTimeSpan(KEY, TimeSpan()).Ticks(), -5'000'000);
         }},
        {"named enum", [] { Prefs::SetEnum(KEY, ETestColor::Blue); }, "GHI-", 28,
         [] {
             EXPECT_EQ(Prefs::GetString(KEY, ""), "Blue");
             EXPECT_EQ(Prefs::GetEnum(KEY, ETestColor::Red), ETestColor::Blue);
         }},
        {"unnamed enum value", [] { Prefs::SetEnum(KEY, static_cast<ETestColor>(7)); }, "GHI-", 28,
         [] {
             // The value 7 has no name, so its number is stored, and it is read back without being
             // checked against the named values.
             EXPECT_EQ(Prefs::GetString(KEY, ""), "7");
             EXPECT_EQ(Prefs::GetEnum(KEY, ETestColor::Red), static_cast<ETestColor>(7));
         }},
        {"enum without names", [] { Prefs::SetEnum(KEY, EUnnamed::A); }, "GHI-", 28,
         [] { EXPECT_EQ(Prefs::GetEnum(KEY, EUnnamed{}), EUnnamed::A); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case so that the count of 1 below shows that one value takes one entry
        // and that the getters add none.
        hearth::PlayerPrefs::DeleteAll();
        c.set();
        const std::string raw = Raw(KEY);
        EXPECT_EQ(raw.substr(0, 4), c.prefix);
        EXPECT_EQ(raw.size(), c.length);
        c.check();
        EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 1u);
    }
    EXPECT_EQ(Errors(), 0);
}

// Each default differs from what a zeroed result would give where that matters, and bool is tried
// both ways, so a getter that ignored its default would fail.
TEST_F(EncryptedPlayerPrefsTest, AbsentEntriesGiveTheirDefaultsSilently) {
    EXPECT_EQ(Prefs::GetInt(KEY, 7), 7);
    EXPECT_EQ(Prefs::GetFloat(KEY, 1.5f), 1.5f);
    EXPECT_EQ(Prefs::GetString(KEY, "d"), "d");
    EXPECT_TRUE(Prefs::GetBool(KEY, true));
    EXPECT_FALSE(Prefs::GetBool(KEY, false));
    EXPECT_EQ(Prefs::GetLong(KEY, -3), -3);
    EXPECT_EQ(Prefs::GetDateTime(KEY, DateTime(42)).Ticks(), 42);
    EXPECT_EQ(Prefs::GetTimeSpan(KEY, TimeSpan(9)).Ticks(), 9);
    EXPECT_EQ(Prefs::GetEnum(KEY, ETestColor::Green), ETestColor::Green);
    SetRaw(KEY, "DE"); // too short to have been written here: read as absent
    EXPECT_EQ(Prefs::GetInt(KEY, 7), 7);
    EXPECT_TRUE(Logs().Lines().empty());
    EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 1u) << "reads never write";
}

// A value that deciphers but doesn't fit the requested type gives the default. Whether an error is
// logged depends on the type: an int read logs, while text that fails to parse as a number, date,
// span or enum stays silent.
TEST_F(EncryptedPlayerPrefsTest, ValuesOfAnotherTypeOrUnparsableTextGiveTheDefault) {
    // Deciphers fine but is not the Base64 of four bytes: one error line.
    Prefs::SetString(KEY, "hello");
    EXPECT_EQ(Prefs::GetInt(KEY, 7), 7);
    EXPECT_EQ(Errors(), 1);
    // Decimal, date and span reads of text that does not parse: the default, no line.
    Logs().Clear();
    // GetLong gets the Base64 text of the four bytes, "DAAAAA==", and not "12", so an int can't be
    // read as a long.
    Prefs::SetInt(KEY, 12);
    EXPECT_EQ(Prefs::GetLong(KEY, 5), 5);
    // Parsing is strict: trailing letters, a number beyond 64 bits, two signs and a leading space
    // are refused, and so is a date with six fraction digits where the stored form has seven.
    for (const char* text : {"12x", "99999999999999999999", "+-1", " 1", "2024-03-05T14:07:09.123456Z", "25:00"}) {
        Prefs::SetString(KEY, text);
        EXPECT_EQ(Prefs::GetLong(KEY, 5), 5) << text;
        EXPECT_EQ(Prefs::GetDateTime(KEY, DateTime(6)).Ticks(), 6) << text;
        EXPECT_EQ(Prefs::GetTimeSpan(KEY, TimeSpan(7)).Ticks(), 7) << text;
        EXPECT_EQ(Prefs::GetEnum(KEY, ETestColor::Green), ETestColor::Green) << text;
    }
    Prefs::SetString(KEY, "blue"); // names are matched with their exact case
    EXPECT_EQ(Prefs::GetEnum(KEY, ETestColor::Green), ETestColor::Green);
    Prefs::SetString(KEY, "70000"); // outside the underlying type
    // The largest 16-bit value is 32767. Casting 70000 down would give some other number, so the
    // default is expected.
    EXPECT_EQ(Prefs::GetEnum(KEY, EUnnamed::A), EUnnamed::A);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(EncryptedPlayerPrefsTest, DamagedOrForeignStoredValuesLogOnceAndKeepTheStore) {
    // Any key of 32 bytes other than the real one will do; this one runs from a to z and on to f.
    unsigned char otherKey[32];
    for (int i = 0; i < 32; ++i) {
        otherKey[i] = static_cast<unsigned char>('a' + i % 26);
    }
    // The 16-character text enciphers to two blocks, the second being pure padding. The first
    // block alone deciphers correctly but ends in 'f', byte value 102, and padding bytes run from
    // 1 to 16, so it fails at the padding check.
    const std::vector<std::uint8_t> twoBlocks = base64::Decode(SimpleEncryption::EncryptString("0123456789abcdef")).value();
    const std::string firstBlock = base64::Encode(std::vector<std::uint8_t>(twoBlocks.begin(), twoBlocks.begin() + 16));
    const std::string damaged[] = {
        "DEF-****************************",               // not Base64
        "DEF-" + firstBlock,                             // its last byte is no valid padding
        "DEF-" + EncipherWithKey("AQAAAA==", otherKey),  // written with another key
        "GHI-",                                          // no cipher text at all
    };
    for (const std::string& raw : damaged) {
        SCOPED_TRACE(raw);
        Logs().Clear();
        SetRaw(KEY, raw);
        EXPECT_EQ(Prefs::GetInt(KEY, 7), 7);
        EXPECT_EQ(Prefs::GetString(KEY, "d"), "d");
        // Two reads, one error line each: a failed read isn't remembered, so the next one logs
        // again.
        EXPECT_EQ(Errors(), 2);
        EXPECT_EQ(Raw(KEY), raw) << "nothing is repaired or deleted";
    }
}

// A lookup enciphers the key afresh and compares it with what is stored, so the same key must give
// the same text each time. A random element in the key cipher would make saved values impossible
// to find.
TEST_F(EncryptedPlayerPrefsTest, StoredKeysAreStableDistinctAndDecipherable) {
    const std::string stored = Prefs::EncryptKey("UserData.BEST_SCORE_KEY");
    EXPECT_EQ(stored, Prefs::EncryptKey("UserData.BEST_SCORE_KEY"));
    EXPECT_NE(stored, Prefs::EncryptKey("UserData.LAST_SCORE_KEY"));
    EXPECT_TRUE(Prefs::IsEncryptedKey(stored));
    EXPECT_FALSE(Prefs::IsEncryptedKey("UserData.BEST_SCORE_KEY"));
    EXPECT_EQ(Prefs::DecryptKey(stored), "UserData.BEST_SCORE_KEY");
    EXPECT_TRUE(Logs().Lines().empty());
    // A key that doesn't decipher comes back unchanged with one error line, so a caller still has
    // something to show.
    EXPECT_EQ(Prefs::DecryptKey("XYZ-abc"), "XYZ-abc");
    EXPECT_EQ(Errors(), 1);

    // Setters of different types compute the same stored key: one entry, the last one wins.
    Prefs::SetInt(KEY, 3);
    Prefs::SetString(KEY, "three");
    EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 1u);
    EXPECT_EQ(Prefs::GetString(KEY, ""), "three");
}

// Without a value given, the prefix of the stored text picks float, int or string, and text
// without a known prefix is returned as it stands.
TEST_F(EncryptedPlayerPrefsTest, GetValueJudgesTheKindByThePrefix) {
    Prefs::SetFloat("f", 0.25f);
    Prefs::SetInt("i", -4);
    Prefs::SetString("s", "text");
    SetRaw("raw", "plain");
    EXPECT_EQ(Prefs::GetValue("f"), PrefsValue(0.25f));
    EXPECT_EQ(Prefs::GetValue("i"), PrefsValue(std::int32_t{-4}));
    EXPECT_EQ(Prefs::GetValue("s"), PrefsValue(std::string("text")));
    EXPECT_EQ(Prefs::GetValue("raw"), PrefsValue(std::string("plain")));
    EXPECT_EQ(Prefs::GetValue("absent"), PrefsValue(std::string()));
    // With a value given, its text decides; the store is read again by the key.
    EXPECT_EQ(Prefs::GetValue("i", PrefsValue(std::string("DEF-whatever"))), PrefsValue(std::int32_t{-4}));
    // This text has no known prefix, so it is returned and the stored -4 is never looked at. A
    // value that isn't text, like the 2.0 below, is handed back in the same way.
    EXPECT_EQ(Prefs::GetValue("i", PrefsValue(std::string("other"))), PrefsValue(std::string("other")));
    EXPECT_EQ(Prefs::GetValue("i", PrefsValue(2.0f)), PrefsValue(2.0f));
    EXPECT_EQ(Errors(), 0);
}

// The plain text must not be found anywhere in the file's rows, and OpenSSL with the build's key
// must be able to recover it.
TEST_F(EncryptedPlayerPrefsTest, TheStoreFileHoldsNoPlainKeyOrValueAndAStandardToolReadsIt) {
    const std::vector<std::pair<std::string, std::string>> plain = {
        {"UserData.BEST_SCORE_KEY", "123456789"},
        {"LocalizeUserData.LANGUAGE_KEY", "Français"},
        {"AudioUserData.IS_MUSIC_ON_KEY", ""},
    };
    for (const auto& [key, value] : plain) {
        Prefs::SetString(key, value);
    }
    // A fourth entry of another kind, so that two different prefixes appear in the file. It is
    // left out of the search for plain text.
    Prefs::SetInt("VibrateUserData.IS_ON_KEY", 1);
    // The entries have to be in the file before a second connection can read them.
    ASSERT_TRUE(hearth::PlayerPrefs::Save());

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((DataDir() / hearth::PlayerPrefs::FILE_NAME).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &statement, nullptr), SQLITE_OK);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite's text pointers are valid until the next step, so both columns are copied into
        // the row at once.
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);

    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> deciphered;
    for (const auto& [key, value] : rows) {
        // Each row is compared with each plain pair, not just its own, so a key that leaked into
        // another row would be found too.
        for (const auto& [plainKey, plainValue] : plain) {
            EXPECT_EQ(key.find(plainKey), std::string::npos);
            EXPECT_EQ(value.find(plainKey), std::string::npos);
            // An empty text is found in any string, and a very short one could turn up in Base64
            // by chance, so just the longer values are searched for.
            if (plainValue.size() > 3) {
                EXPECT_EQ(value.find(plainValue), std::string::npos);
                EXPECT_EQ(key.find(plainValue), std::string::npos);
            }
        }
        ASSERT_TRUE(key.starts_with("XYZ-"));
        // Both prefixes are four characters long and are not enciphered, so they are cut off
        // before deciphering.
        const std::string plainKey = Decipher(key.substr(4), generated::PREFS_KEY.data());
        const std::string plainValue = Decipher(value.substr(4), generated::PREFS_KEY.data());
        deciphered.push_back(plainKey + "=" + value.substr(0, 4) + plainValue);
    }
    // The query gives no order, so the rows are sorted before they are compared with the fixed
    // list.
    std::sort(deciphered.begin(), deciphered.end());
    EXPECT_EQ(deciphered, (std::vector<std::string>{
                              "AudioUserData.IS_MUSIC_ON_KEY=GHI-",
                              "LocalizeUserData.LANGUAGE_KEY=GHI-Français",
                              "UserData.BEST_SCORE_KEY=GHI-123456789",
                              "VibrateUserData.IS_ON_KEY=DEF-AQAAAA==",
                          }));
}

} // namespace
} // namespace chimney
