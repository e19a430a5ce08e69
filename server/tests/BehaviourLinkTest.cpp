// One player on several installations: a one-time code from the first links the second, and
// unlinking makes the second a player of its own again. On whichever backend the run targets.
#include "Api.h"
#include "codec/Base64.h"

namespace chimney::services::test {
namespace {

struct Device {
    std::string id = uniqueDevice();
    std::string secret = "a-device-secret-of-" + id;
    json signIn(const std::string& mode, const std::string& code = "") const {
        json body{{"device_id", id}, {"device_secret", secret}, {"mode", mode}};
        if (!code.empty()) body["link_code"] = code;
        return body;
    }
};

std::string linkCode(Api& api, const std::string& token) {
    Reply r = api.post("/v1/players/link-code", json::object(), token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.status == 200 ? r.body["code"].get<std::string>() : std::string();
}

TEST(BehaviourLink, ASecondDeviceJoinsThePlayerAndSeesItsSavedGameUntilItUnlinks) {
    Api api;
    Device first, second;
    Reply a = api.post("/v1/players/signin", first.signIn("manual"));
    ASSERT_EQ(a.status, 200);
    std::string player = a.body["player_id"], tokenA = a.body["token"];
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/open", openBody(), tokenA).status, 200);
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 800, "first's records"), tokenA).status, 200);

    // The second installation played on its own before.
    Reply before = api.post("/v1/players/signin", second.signIn("manual"));
    ASSERT_EQ(before.status, 200);
    std::string ownToken = before.body["token"];

    std::string code = linkCode(api, tokenA);
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    // Typed in lower case and without the dash.
    std::string typed;
    for (char c : code)
        if (c != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Reply linked = api.post("/v1/players/signin", second.signIn("link", typed));
    ASSERT_EQ(linked.status, 200) << linked.raw;
    EXPECT_EQ(linked.body["player_id"], player);
    EXPECT_TRUE(linked.body["linked"].get<bool>());
    EXPECT_EQ(api.get("/v1/players/me", ownToken).status, 401) << "the token of its former player still works";

    // From now on its silent sign-in is the same player, with the same saved game.
    Reply silent = api.post("/v1/players/signin", second.signIn("standard"));
    ASSERT_EQ(silent.status, 200);
    EXPECT_EQ(silent.body["player_id"], player);
    std::string tokenB = silent.body["token"];
    ASSERT_EQ(api.post("/v1/savedgames/SaveGame/open", openBody(), tokenB).body["metadata"]["played_time_s"], 800);
    Reply data = api.get("/v1/savedgames/SaveGame/data", tokenB);
    EXPECT_EQ(base64::DecodeToString(data.body["data"].get<std::string>()).value_or(""), "first's records");

    // The code was used up.
    Device third;
    EXPECT_EQ(api.post("/v1/players/signin", third.signIn("link", code)).body["error"], "invalid_link_code");

    // Unlinking: the second installation becomes a new player, its tokens of the first end.
    Reply unlinked = api.post("/v1/players/unlink", json::object(), tokenB);
    ASSERT_EQ(unlinked.status, 200) << unlinked.raw;
    EXPECT_NE(unlinked.body["player_id"], player);
    EXPECT_EQ(api.get("/v1/players/me", tokenB).status, 401);
    EXPECT_EQ(api.get("/v1/players/me", linked.body["token"]).status, 401);
    std::string freshToken = unlinked.body["token"];
    EXPECT_EQ(api.post("/v1/savedgames/SaveGame/open", openBody(), freshToken).body["metadata"]["revision"], 0);
    Reply again = api.post("/v1/players/signin", second.signIn("standard"));
    EXPECT_EQ(again.body["player_id"], unlinked.body["player_id"]);

    // The first is now the player's only device: it has nothing to leave.
    EXPECT_EQ(api.post("/v1/players/unlink", json::object(), tokenA).body["error"], "only_device");
    EXPECT_EQ(api.get("/v1/players/me", tokenA).status, 200);
}

TEST(BehaviourLink, WrongCodesAreLimitedPerDeviceAndCodesAreChecked) {
    Api api;
    Device owner, guesser;
    Reply a = api.post("/v1/players/signin", owner.signIn("manual"));
    ASSERT_EQ(a.status, 200);
    std::string code = linkCode(api, a.body["token"]);
    // A newer code replaces the older one.
    std::string newer = linkCode(api, a.body["token"]);
    if (newer != code) {
        EXPECT_EQ(api.post("/v1/players/signin", guesser.signIn("link", code)).status, 403);
    }

    int wrong = 0;
    for (; wrong < 10; ++wrong) {
        Reply r = api.post("/v1/players/signin", guesser.signIn("link", "2222-2222"));
        if (r.status == 429) break;
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body["error"], "invalid_link_code");
    }
    EXPECT_EQ(wrong, newer != code ? 4 : 5) << "five wrong codes in ten minutes";
    // Past the limit even the right code is refused, and stays usable for another device.
    Reply limited = api.post("/v1/players/signin", guesser.signIn("link", newer));
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body["error"], "too_many_attempts");
    Device honest;
    EXPECT_EQ(api.post("/v1/players/signin", honest.signIn("link", newer)).body["player_id"], a.body["player_id"]);

    struct Case {
        json body;
        const char* error;
    };
    Device d;
    const Case cases[] = {
        {d.signIn("link", "ABC"), "bad_value"},             // too short
        {d.signIn("link", "ABCD-EFG0"), "bad_value"},       // 0 is not in the alphabet
        {d.signIn("link"), "missing_field"},
        {d.signIn("manual", "ABCD-EFGH"), "unknown_field"},  // a code belongs to mode link only
    };
    for (const auto& c : cases) {
        Reply r = api.post("/v1/players/signin", c.body);
        EXPECT_EQ(r.status, 400) << c.body.dump();
        EXPECT_EQ(r.body["error"], c.error) << c.body.dump();
    }
    EXPECT_EQ(api.post("/v1/players/link-code", json::object()).status, 401);
    EXPECT_EQ(api.post("/v1/players/unlink", json::object()).status, 401);
}

// A player keeps the ten newest tokens; the one the eleventh sign-in drops ends at once, also
// when a server has it in memory from a request a moment before.
TEST(BehaviourSignIn, ATokenDroppedByTheTenNewestRuleEndsAtOnce) {
    Api api;
    Device d;
    Reply first = api.post("/v1/players/signin", d.signIn("manual"));
    ASSERT_EQ(first.status, 200);
    std::string oldest = first.body["token"];
    EXPECT_EQ(api.get("/v1/players/me", oldest).status, 200);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(api.post("/v1/players/signin", d.signIn("standard")).status, 200);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(api.get("/v1/players/me", oldest).status, 401);   // every instance
}

}  // namespace
}  // namespace chimney::services::test
