// The one Base64 of the game and the server: standard vectors, every length around the
// encoder's and decoder's chunk edges, and each malformed form refused with a reason.
#include "codec/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chimney {
namespace {

TEST(Base64Test, StandardVectorsRoundTrip) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                          {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    for (const Case& c : cases) {
        const std::string plain(c.plain);
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64::Encode(bytes), c.encoded);
        EXPECT_EQ(base64::Encode(plain), c.encoded);
        EXPECT_EQ(base64::Decode(c.encoded), bytes) << c.encoded;
        EXPECT_EQ(base64::DecodeToString(c.encoded), plain) << c.encoded;
    }
}

TEST(Base64Test, EveryLengthRoundTripsAcrossTheChunkEdges) {
    // The encoder works in pieces of 768 bytes, the decoder of 2^20 characters.
    for (std::size_t n : {0u, 1u, 2u, 3u, 40u, 767u, 768u, 769u, 1536u, 1537u, 786431u, 786432u, 786433u, 2000000u}) {
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 97 + n);
        const std::string text = base64::Encode(bytes);
        ASSERT_EQ(text.size(), (n + 2) / 3 * 4) << n;
        EXPECT_EQ(text.find('\n'), std::string::npos) << n;
        EXPECT_EQ(base64::DecodeToString(text), bytes) << n;
    }
    // Appending keeps what is there.
    std::string out = "XYZ-";
    const std::vector<std::uint8_t> three = {1, 2, 3};
    base64::AppendEncoded(three, out);
    EXPECT_EQ(out, "XYZ-AQID");
}

TEST(Base64Test, EveryOtherFormIsRefusedWithAReason) {
    for (const char* bad : {"A", "AA", "AAA", "Zg=", "Zg", "Z===", "A===", "=AAA", "=Zm9", "AA=A", "Zg=a", "AA==AA==",
                            "Zm9v====", "AA AA", " Zm9v", "Zm9v\n", "AA\n==", "Zm-v", "-_AA", "AB==", "AAB=", "Zh=="}) {
        std::string error;
        EXPECT_FALSE(base64::Decode(bad, &error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(error.find(bad), std::string::npos) << "the message repeats the text: " << bad;
        EXPECT_FALSE(base64::DecodeToString(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace chimney
