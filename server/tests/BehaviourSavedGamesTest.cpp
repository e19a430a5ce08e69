// Saved games: open, commit, read; conflicts resolved by the longest played time; each player
// sees only their own; limits and malformed commits.
#include "Api.h"
#include "codec/Base64.h"

namespace chimney::services::test {
namespace {

// Repeatable test data. 131 is odd, so any 256 consecutive bytes contain each byte value once; the
// seed shifts the start. Seed 3 begins 3, 134, 9.
std::string binary(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) & 0xff);
    return s;
}

// The eight-byte PNG signature followed by filler, not a decodable image. The size must be at
// least 8, or resize() would cut into the signature.
std::string png(std::size_t size) {
    std::string s = "\x89PNG\r\n\x1a\n";
    s.resize(size, '\x42');
    return s;
}

// Returns the head revision, which the caller passes on as the base of its next commit. The
// expectation prints the raw answer first, because get() throws if a refused open brought no
// revision.
std::int64_t open(Api& api, const SignedIn& p, const std::string& name = "SaveGame") {
    Reply r = api.post("/v1/savedgames/" + name + "/open", openBody(), p.token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["metadata"]["revision"].get<std::int64_t>();
}

std::string readData(Api& api, const SignedIn& p, const std::string& name = "SaveGame") {
    Reply r = api.get("/v1/savedgames/" + name + "/data", p.token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return *base64::DecodeToString(r.body["data"].get<std::string>());
}

TEST(BehaviourSavedGame, OpenCommitReadRoundTrip) {
    Api api;
    SignedIn p = signInNew(api);
    Reply opened = api.post("/v1/savedgames/SaveGame/open", openBody(), p.token);
    ASSERT_EQ(opened.status, 200);
    const json& fresh = opened.body["metadata"];
    EXPECT_EQ(fresh["name"], "SaveGame");
    EXPECT_EQ(fresh["revision"], 0);
    EXPECT_EQ(fresh["played_time_s"], 0);
    EXPECT_EQ(fresh["data_size"], 0);
    EXPECT_EQ(readData(api, p), "");

    std::string data = binary(70000, 3);   // every byte value, zeros included
    json body = commitBody(0, 500, data, "Saved game at 12/24/2026 10:00:00");
    body["cover_png"] = base64::Encode(png(2000));
    Reply committed = api.post("/v1/savedgames/SaveGame/commit", body, p.token);
    ASSERT_EQ(committed.status, 200) << committed.raw;
    EXPECT_FALSE(committed.body["conflict"].get<bool>());
    EXPECT_TRUE(committed.body["kept"].get<bool>());
    EXPECT_EQ(committed.body["metadata"]["revision"], 1);

    Reply read = api.get("/v1/savedgames/SaveGame/data", p.token);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(*base64::DecodeToString(read.body["data"].get<std::string>()), data);
    EXPECT_EQ(read.body["metadata"]["played_time_s"], 500);
    EXPECT_EQ(read.body["metadata"]["description"], "Saved game at 12/24/2026 10:00:00");
    EXPECT_EQ(read.body["metadata"]["data_size"], 70000);
    EXPECT_EQ(read.body["metadata"]["cover_size"], 2000);
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/cover", p.token).raw, png(2000));

    // Opening again designates the committed version; a commit without a cover keeps the cover.
    EXPECT_EQ(open(api, p), 1);
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(1, 560, "next"), p.token).status, 200);
    EXPECT_EQ(readData(api, p), "next");
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/cover", p.token).raw, png(2000));

    // Names are separate saved games.
    EXPECT_EQ(open(api, p, "Other.Slot_2"), 0);
    EXPECT_EQ(readData(api, p, "Other.Slot_2"), "");
    EXPECT_EQ(readData(api, p), "next");
}

// Two devices commit from the same base. The first commit moves the head from 1 to 2, so the
// second, still based on 1, meets a newer head and the played times decide.
TEST(BehaviourSavedGame, ConcurrentCommitsKeepTheLongestPlayedTime) {
    struct Case {
        const char* what;
        std::int64_t first, second;   // played time of the device that commits first, then second
        bool secondKept;
    };
    // The equal case fixes the tie rule: with 500 against 500 the later commit wins, so a device
    // that ties does not lose its save.
    const Case cases[] = {
        {"second played less", 800, 500, false},
        {"second played more", 500, 800, true},
        {"equal play times keep the newer commit", 500, 500, true},
    };
    Api api;
    for (const Case& c : cases) {
        // A new player for each case means that each starts at revision 0 with no history from the
        // one before.
        SignedIn p = signInNew(api);
        // Two devices of one player open the same saved game at revision 1.
        ASSERT_EQ(api.post("/v1/savedgames/SaveGame/open", openBody(), p.token).status, 200);
        ASSERT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 100, "base"), p.token).status, 200);
        // Opening does not advance the revision, so both devices get 1.
        std::int64_t a = open(api, p), b = open(api, p);
        ASSERT_EQ(a, 1);
        ASSERT_EQ(b, 1);
        // Base 1 equals the head, so this commit is written without comparing played times.
        Reply first = api.post("/v1/savedgames/SaveGame/commit", commitBody(a, c.first, "first device"), p.token);
        ASSERT_EQ(first.status, 200);
        EXPECT_FALSE(first.body["conflict"].get<bool>()) << c.what;
        // Losing is not an error: with 500 against a head of 800 the answer is still 200, with
        // "conflict" true and "kept" false.
        Reply second = api.post("/v1/savedgames/SaveGame/commit", commitBody(b, c.second, "second device"), p.token);
        ASSERT_EQ(second.status, 200) << second.raw;
        EXPECT_TRUE(second.body["conflict"].get<bool>()) << c.what;
        EXPECT_EQ(second.body["kept"].get<bool>(), c.secondKept) << c.what;
        // The metadata in the answer describes the version that was kept, so a losing device
        // learns the played time of the other one.
        std::int64_t winner = c.secondKept ? c.second : c.first;
        EXPECT_EQ(second.body["metadata"]["played_time_s"], winner) << c.what;

        // The next open sees the resolved version, and so does a read.
        Reply reopened = api.post("/v1/savedgames/SaveGame/open", openBody(), p.token);
        EXPECT_EQ(reopened.body["metadata"]["played_time_s"], winner) << c.what;
        EXPECT_EQ(readData(api, p), c.secondKept ? "second device" : "first device") << c.what;
    }
}

TEST(BehaviourSavedGame, RevisionsAndOpeningAreChecked) {
    Api api;
    SignedIn p = signInNew(api);
    // A commit never creates a saved game. Even base 0, the revision of a fresh one, is refused
    // until the first open.
    Reply early = api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 1, "x"), p.token);
    EXPECT_EQ(early.status, 404);
    EXPECT_EQ(early.body["error"], "saved_game_not_found");
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/data", p.token).status, 404);
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/cover", p.token).status, 404);

    open(api, p);
    // The head is at 0 after the open, so base 7 names a revision that never existed. This is an
    // error, not a conflict to resolve by played time.
    Reply future = api.post("/v1/savedgames/SaveGame/commit", commitBody(7, 1, "x"), p.token);
    EXPECT_EQ(future.status, 400);
    EXPECT_EQ(future.body["error"], "unknown_revision");
    // The game now exists, so the error changes from saved_game_not_found to no_cover.
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/cover", p.token).body["error"], "no_cover");

    // Each round spoils one field of an otherwise valid body. The error code carries the field's
    // name, as in unsupported_data_source.
    for (auto [field, value] : {std::pair{"data_source", "cache_or_network"}, {"conflict_strategy", "most_recent"}}) {
        json body = openBody();
        body[field] = value;
        Reply r = api.post("/v1/savedgames/SaveGame/open", body, p.token);
        EXPECT_EQ(r.status, 400) << field;
        EXPECT_EQ(r.body["error"], std::string("unsupported_") + field) << field;
    }
}

TEST(BehaviourAuthorization, APlayerSeesOnlyTheirOwnSavedGames) {
    Api api;
    SignedIn alice = signInNew(api), bob = signInNew(api);
    open(api, alice);
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 900, "alice's"), alice.token).status, 200);

    // Bob's "SaveGame" is his own: never opened, then empty, and his commit leaves Alice's alone.
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/data", bob.token).status, 404);
    // Alice's head is already at 1, so a revision of 0 shows that Bob has a saved game of his own
    // under the same name.
    EXPECT_EQ(open(api, bob), 0);
    EXPECT_EQ(readData(api, bob), "");
    // In a shared game this commit would be a conflict, and its 5 seconds would lose to Alice's
    // 900. Being kept shows that the two never meet.
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 5, "bob's"), bob.token).status, 200);
    EXPECT_EQ(readData(api, alice), "alice's");
    EXPECT_EQ(readData(api, bob), "bob's");
}

TEST(BehaviourLimits, DataCoverAndBodySizes) {
    Api api;
    SignedIn p = signInNew(api);
    open(api, p);
    std::int64_t revision = 0;
    auto commit = [&](const std::string& data, const std::string* cover) {
        json body = commitBody(revision, 10, data);
        if (cover) body["cover_png"] = base64::Encode(*cover);
        Reply r = api.post("/v1/savedgames/SaveGame/commit", body, p.token);
        if (r.status == 200) revision = r.body["metadata"]["revision"];
        return r;
    };
    const std::size_t MiB = 1024 * 1024, KiB = 1024;
    std::string atLimit = binary(3 * MiB, 1);
    EXPECT_EQ(commit(atLimit, nullptr).status, 200);
    EXPECT_EQ(readData(api, p), atLimit);

    Reply over = commit(binary(3 * MiB + 1, 2), nullptr);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body["error"], "data_too_large");

    std::string cover = png(800 * KiB);
    EXPECT_EQ(commit("d", &cover).status, 200);
    std::string bigCover = png(800 * KiB + 1);
    Reply coverOver = commit("d", &bigCover);
    EXPECT_EQ(coverOver.status, 413);
    EXPECT_EQ(coverOver.body["error"], "cover_too_large");
    std::string notPng = "GIF89a-not-a-png";
    EXPECT_EQ(commit("d", &notPng).body["error"], "cover_not_png");

    // Refused commits changed nothing.
    EXPECT_EQ(readData(api, p), "d");

    // A body beyond the request limit, and a small route's body beyond its own.
    Reply huge = api.post("/v1/savedgames/SaveGame/commit", std::string(7 * MiB, ' '), p.token);
    EXPECT_EQ(huge.status, 413);
    Reply bigSignIn = api.post("/v1/players/signin", std::string(17 * KiB, ' '));
    EXPECT_EQ(bigSignIn.status, 413);
    EXPECT_EQ(bigSignIn.body["error"], "payload_too_large");

    json longDescription = commitBody(revision, 10, "d", std::string(1025, 'a'));
    EXPECT_EQ(api.post("/v1/savedgames/SaveGame/commit", longDescription, p.token).status, 400);
}

// Every backend stores a description exactly as sent; control characters (a NUL among them,
// which one of the databases cannot hold) are refused by all of them alike.
TEST(BehaviourSavedGame, DescriptionsWithControlCharactersAreRefused) {
    Api api;
    SignedIn p = signInNew(api);
    open(api, p);
    for (std::string bad : {std::string("Saved\0game", 11), std::string("line\nbreak"), std::string("tab\there"),
                            std::string("del\x7f")}) {
        Reply r = api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 10, "d", bad), p.token);
        EXPECT_EQ(r.status, 400) << r.raw;
        EXPECT_EQ(r.body["error"], "bad_value");
    }
    std::string kept = "Saved game at 3 janv. 2027 07:15 \xc3\xa9\xe2\x9c\x93";
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 10, "d", kept), p.token).status, 200);
    EXPECT_EQ(api.get("/v1/savedgames/SaveGame/data", p.token).body["metadata"]["description"], kept);
}

TEST(BehaviourLimits, APlayerKeepsAtMostSixteenSavedGames) {
    Api api;
    SignedIn p = signInNew(api);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(api.post("/v1/savedgames/slot" + std::to_string(i) + "/open", openBody(), p.token).status, 200);
    Reply over = api.post("/v1/savedgames/slot16/open", openBody(), p.token);
    EXPECT_EQ(over.status, 409);
    EXPECT_EQ(over.body["error"], "too_many_saved_games");
    // The ones it has still open, and another player is not affected.
    EXPECT_EQ(api.post("/v1/savedgames/slot3/open", openBody(), p.token).status, 200);
    SignedIn other = signInNew(api);
    EXPECT_EQ(api.post("/v1/savedgames/slot16/open", openBody(), other.token).status, 200);
}

// Each body has one defect and must bring the matching error code, so clients can rely on the
// codes and not just on the status.
TEST(BehaviourMalformed, BodiesNamesAndTypesAreParsedStrictly) {
    Api api;
    SignedIn p = signInNew(api);
    open(api, p);
    struct Case {
        const char* what;
        std::string body;
        const char* error;
    };
    // Valid Base64 for the bytes 0, 1, 2. Cases that use it fail for their named defect, not for
    // their data.
    const std::string data = "\"data\":\"AAEC\"";
    // The Base64 cases are near misses. "AAE" lacks its padding, "_-AA" uses the URL alphabet, and
    // "AB==" decodes to one zero byte but leaves the unused bits 0001, which a strict decoder must
    // reject.
    const Case commits[] = {
        {"not JSON", "revision=0", "bad_json"},
        {"truncated", R"({"revision":0,"played_time_s":1,)", "bad_json"},
        {"an array", "[1,2]", "bad_json"},
        {"trailing text", R"({"revision":0,"played_time_s":1,"description":"",)" + data + "} x", "bad_json"},
        {"duplicate key", R"({"revision":0,"revision":0,"played_time_s":1,"description":"",)" + data + "}", "bad_json"},
        {"invalid UTF-8", "{\"revision\":0,\"played_time_s\":1,\"description\":\"\xff\xfe\"," + data + "}", "bad_json"},
        {"comment", R"({"revision":0, /* x */ "played_time_s":1,"description":"",)" + data + "}", "bad_json"},
        {"unknown field", R"({"revision":0,"played_time_s":1,"description":"","player":2,)" + data + "}", "unknown_field"},
        {"missing data", R"({"revision":0,"played_time_s":1,"description":""})", "missing_field"},
        {"negative play time", R"({"revision":0,"played_time_s":-1,"description":"",)" + data + "}", "out_of_range"},
        {"revision as text", R"({"revision":"0","played_time_s":1,"description":"",)" + data + "}", "wrong_type"},
        {"description a number", R"({"revision":0,"played_time_s":1,"description":5,)" + data + "}", "wrong_type"},
        {"data with a newline", R"({"revision":0,"played_time_s":1,"description":"","data":"AA\nEC"})", "bad_base64"},
        {"data unpadded", R"({"revision":0,"played_time_s":1,"description":"","data":"AAE"})", "bad_base64"},
        {"data URL alphabet", R"({"revision":0,"played_time_s":1,"description":"","data":"_-AA"})", "bad_base64"},
        {"data with stray bits", R"({"revision":0,"played_time_s":1,"description":"","data":"AB=="})", "bad_base64"},
        {"cover not text", R"({"revision":0,"played_time_s":1,"description":"","cover_png":7,)" + data + "}", "wrong_type"},
    };
    // All cases share one saved game at revision 0. That works only because a refused commit
    // leaves no trace, as the read after the loop confirms.
    for (const Case& c : commits) {
        Reply r = api.post("/v1/savedgames/SaveGame/commit", c.body, p.token);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.body["error"], c.error) << c.what << ": " << r.raw;
    }
    EXPECT_EQ(readData(api, p), "");   // nothing above was stored

    // The body is a valid open request, so the content type alone causes the 415.
    Reply type = api.post("/v1/savedgames/SaveGame/open", openBody().dump(), p.token, "text/plain");
    EXPECT_EQ(type.status, 415);
    // Names are percent-encoded, so the server sees a space, slashes, a backslash and a NUL byte
    // after decoding. An encoded slash must reach the name check as part of the name; if it split
    // the path, the answer would be 404. The name of 101 characters is one over the limit.
    const std::string names[] = {"a%20b", "..%2Fx", std::string(101, 'n'), "sl%5Cash", "%00", "x%2F..%2F..%2Fy"};
    for (const std::string& name : names) {
        Reply r = api.post("/v1/savedgames/" + name + "/open", openBody(), p.token);
        EXPECT_EQ(r.status, 400) << name;
        EXPECT_EQ(r.body["error"], "bad_name") << name;
    }

    // The control character is written as a JSON escape, so the body parses and the value check
    // must refuse it. The deeply nested body has matching brackets and must still end in an
    // ordinary 400.
    const Case signIns[] = {
        {"short secret", R"({"device_id":"d","device_secret":"short","mode":"manual"})", "bad_value"},
        {"unknown mode", R"({"device_id":"d","device_secret":"0123456789abcdef","mode":"silent"})", "bad_value"},
        {"empty device", R"({"device_id":"","device_secret":"0123456789abcdef","mode":"manual"})", "bad_value"},
        {"control character", "{\"device_id\":\"a\\u0001b\",\"device_secret\":\"0123456789abcdef\",\"mode\":\"manual\"}", "bad_value"},
        {"nested object", R"({"device_id":{"a":1},"device_secret":"0123456789abcdef","mode":"manual"})", "wrong_type"},
        {"deeply nested", std::string(5000, '[') + std::string(5000, ']'), "bad_json"},
        {"empty body", "", "bad_json"},
    };
    for (const Case& c : signIns) {
        // No token is sent, since sign-in is the route that issues them.
        Reply r = api.post("/v1/players/signin", c.body);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.body["error"], c.error) << c.what << ": " << r.raw;
    }
}

}  // namespace
}  // namespace chimney::services::test
