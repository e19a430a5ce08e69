// Sign-in, tokens and authorization, on whichever backend the run targets.
#include "Api.h"

namespace chimney::services::test {
namespace {

json signInBody(const std::string& device, const std::string& secret, const std::string& mode) {
    return {{"device_id", device}, {"device_secret", secret}, {"mode", mode}};
}

// Follows one device through three sign-ins: standard while unknown, manual, then standard again.
TEST(BehaviourSignIn, StandardNeedsAManualSignInFirstThenFindsThePlayer) {
    Api api;
    std::string device = uniqueDevice();
    std::string secret = "a-device-secret-of-" + device;

    // The refused attempt must not register the device; otherwise the manual sign-in below would
    // not report "created" as true.
    Reply unknown = api.post("/v1/players/signin", signInBody(device, secret, "standard"));
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body["error"], "sign_in_required");

    Reply manual = api.post("/v1/players/signin", signInBody(device, secret, "manual"));
    ASSERT_EQ(manual.status, 200) << manual.raw;
    EXPECT_TRUE(manual.body["created"].get<bool>());
    std::string player = manual.body["player_id"];

    Reply standard = api.post("/v1/players/signin", signInBody(device, secret, "standard"));
    ASSERT_EQ(standard.status, 200);
    EXPECT_FALSE(standard.body["created"].get<bool>());
    EXPECT_EQ(standard.body["player_id"], player);
    // A sign-in issues a new token and leaves the earlier one valid, which the loop below confirms
    // by using the older token after the newer one exists.
    EXPECT_NE(standard.body["token"], manual.body["token"]);

    // Both tokens name the same player, as the game's "local player id" does.
    for (const Reply* r : {&manual, &standard}) {
        Reply me = api.get("/v1/players/me", r->body["token"]);
        EXPECT_EQ(me.status, 200);
        EXPECT_EQ(me.body["player_id"], player);
    }
}

TEST(BehaviourSignIn, AnotherSecretForARegisteredDeviceIsRefused) {
    Api api;
    std::string device = uniqueDevice();
    ASSERT_EQ(api.post("/v1/players/signin", signInBody(device, "the-first-secret-123", "manual")).status, 200);
    // Manual mode may create a player for an unknown device, but for a registered one it must
    // neither replace the secret nor hand out a token.
    for (const char* mode : {"manual", "standard"}) {
        Reply r = api.post("/v1/players/signin", signInBody(device, "an-other-secret-123", mode));
        EXPECT_EQ(r.status, 403) << mode;
        EXPECT_EQ(r.body["error"], "device_secret_mismatch");
        EXPECT_FALSE(r.body.contains("token"));
    }
}

// Six first sign-ins race for one device. Whichever registers it, the others must find that player
// instead of failing or creating a second one.
TEST(BehaviourSignIn, ConcurrentManualSignInsOfOneDeviceMakeOnePlayer) {
    std::string device = uniqueDevice();
    std::vector<std::string> players(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < players.size(); ++i)
        threads.emplace_back([&, i] {
            Api api;
            Reply r = api.post("/v1/players/signin", signInBody(device, "shared-secret-of-device", "manual"));
            // Each thread writes only its own element and the vector is never resized, so no lock
            // is needed. A failed sign-in leaves its element empty.
            if (r.status == 200) players[i] = r.body["player_id"];
        });
    for (auto& t : threads) t.join();
    // One failure among successes breaks the equality; if all six failed, the elements would be
    // equal but empty, which the last check catches.
    for (auto& p : players) EXPECT_EQ(p, players[0]);
    EXPECT_FALSE(players[0].empty());
}

TEST(BehaviourAuthorization, EveryPlayerRouteRefusesAMissingOrBadToken) {
    Api api;
    SignedIn me = signInNew(api);
    std::string tampered = me.token;
    // Picks a letter that differs from the present one, so the token always changes while keeping
    // its length and alphabet. Only a comparison with issued tokens can refuse it.
    tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string header;
        const char* error;
    };
    // A token is 32 random bytes in unpadded Base64url, which makes 43 characters. The row of 43
    // asterisks therefore has the right length and fails on its characters alone.
    const Case cases[] = {
        {"no header", "", "missing_token"},
        {"another scheme", "Basic " + me.token, "invalid_token"},
        {"empty bearer", "Bearer ", "invalid_token"},
        {"short token", "Bearer abc", "invalid_token"},
        {"bad characters", "Bearer " + std::string(43, '*'), "invalid_token"},
        {"well formed, never issued", "Bearer " + randomToken(), "invalid_token"},
        {"one character changed", "Bearer " + tampered, "invalid_token"},
        {"token twice", "Bearer " + me.token + me.token, "invalid_token"},
    };
    // This player never opened "SaveGame", so the 401 expected here also shows that the token is
    // checked before the saved game is looked up, which would give 404.
    const char* routes[] = {"/v1/players/me", "/v1/leaderboards/chimney_drop_best_score/scores",
                            "/v1/savedgames/SaveGame/data", "/v1/savedgames/SaveGame/cover"};
    for (const Case& c : cases) {
        for (const char* route : routes) {
            // get() without a token sends no header, the one case answered with missing_token. The
            // others go out verbatim, scheme included.
            Reply r = c.header.empty() ? api.get(route) : api.getWithHeader(route, "Authorization", c.header);
            EXPECT_EQ(r.status, 401) << c.what << " " << route;
            EXPECT_EQ(r.body["error"], c.error) << c.what << " " << route;
        }
    }
    // The writes as well.
    EXPECT_EQ(api.post("/v1/leaderboards/chimney_drop_best_score/scores", json{{"score", 5}}, tampered).status, 401);
    // The bodies of these writes are valid, so the token is the only reason to refuse them.
    EXPECT_EQ(api.post("/v1/savedgames/SaveGame/open", openBody(), tampered).status, 401);
    EXPECT_EQ(api.post("/v1/savedgames/SaveGame/commit", commitBody(0, 1, "x"), tampered).status, 401);
    // The real token still works.
    EXPECT_EQ(api.get("/v1/players/me", me.token).status, 200);
}

TEST(BehaviourRoutes, HealthUnknownRoutesAndMethods) {
    Api api;
    Reply health = api.get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["status"], "ok");
    Reply unknown = api.get("/v1/nothing-here");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body["error"], "not_found");
    // A known path with the wrong method is answered like an unknown path, with 404 rather than
    // 405.
    EXPECT_EQ(api.get("/v1/players/signin").status, 404);   // sign-in is a POST
}

}  // namespace
}  // namespace chimney::services::test
