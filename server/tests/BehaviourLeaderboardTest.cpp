// Reporting and loading scores: best kept, exact 64-bit values, competition ranks, the
// caller's own entry always among the entries.
#include "Api.h"

#include <climits>
#include <thread>

namespace chimney::services::test {
namespace {

// The score is spliced into the JSON as text, so its digits reach the server exactly as the caller
// wrote them.
Reply report(Api& api, const std::string& board, const SignedIn& p, const std::string& score) {
    return api.post("/v1/leaderboards/" + board + "/scores", "{\"score\":" + score + "}", p.token);
}

TEST(BehaviourLeaderboard, TheBoardKeepsEachPlayersBestScore) {
    Api api;
    SignedIn p = signInNew(api);
    struct Step {
        const char* score;
        bool improved;
        std::int64_t best;
    };
    // The steps run in order for one player. 50 is below the best and the second 100 only equals
    // it, so neither counts as an improvement; 120 does.
    const Step steps[] = {{"100", true, 100}, {"50", false, 100}, {"100", false, 100}, {"120", true, 120}};
    for (const Step& s : steps) {
        Reply r = report(api, "chimney_drop_best_score", p, s.score);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.body["improved"].get<bool>(), s.improved) << s.score;
        EXPECT_EQ(r.body["best"].get<std::int64_t>(), s.best) << s.score;
        // Other players may hold scores on this board, so only the lower bound of the rank is
        // certain.
        EXPECT_GE(r.body["rank"].get<int>(), 1);
    }
    // top=0 asks for no leading entries, yet the answer still carries the caller's own score in
    // "player".
    Reply load = api.get("/v1/leaderboards/chimney_drop_best_score/scores?top=0", p.token);
    ASSERT_EQ(load.status, 200);
    EXPECT_EQ(load.body["player"]["score"].get<std::int64_t>(), 120);
    EXPECT_EQ(load.body["player"]["player_id"], p.playerId);
}

TEST(BehaviourLeaderboard, RanksAreExactWithTiesSharingARank) {
    Api api;
    // Scores far above anything the other tests report, so this board's top is ours alone.
    const std::int64_t base = 4'000'000'000'000'000'000;
    std::vector<SignedIn> players;
    // Reported in this order by five new players: players[1] and players[3] tie at the top, and
    // players[4] is last.
    const std::int64_t scores[] = {base + 50, base + 90, base + 70, base + 90, base + 10};
    for (std::int64_t s : scores) {
        players.push_back(signInNew(api));
        ASSERT_EQ(report(api, "test_ranks", players.back(), std::to_string(s)).status, 200);
    }
    // Expected: 90, 90 -> 1, 1; 70 -> 3; 50 -> 4; 10 -> 5.
    const int expectedRank[] = {4, 1, 3, 1, 5};
    // A rank is one more than the number of strictly higher scores. Two players stand above base +
    // 70, so it ranks 3 and rank 2 stays unused.
    for (std::size_t i = 0; i < players.size(); ++i) {
        Reply r = api.get("/v1/leaderboards/test_ranks/scores?top=0", players[i].token);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body["player"]["rank"].get<int>(), expectedRank[i]) << i;
        ASSERT_EQ(r.body["entries"].size(), 1u);   // top=0: just the caller's own entry
        EXPECT_EQ(r.body["entries"][0]["player_id"], players[i].playerId);
    }

    // players[4] ranks 5 and so falls outside the top three, which is why its entry is appended as
    // a fourth.
    Reply top = api.get("/v1/leaderboards/test_ranks/scores?top=3", players[4].token);
    ASSERT_EQ(top.status, 200);
    const json& e = top.body["entries"];
    ASSERT_EQ(e.size(), 4u);   // the top three, then the caller's own entry outside them
    EXPECT_EQ(e[0]["score"].get<std::int64_t>(), base + 90);
    EXPECT_EQ(e[1]["score"].get<std::int64_t>(), base + 90);
    EXPECT_EQ(e[0]["rank"], 1);
    EXPECT_EQ(e[1]["rank"], 1);
    EXPECT_EQ(e[2]["rank"], 3);
    EXPECT_EQ(e[0]["player_id"], players[1].playerId);   // equal scores: the earlier one first
    EXPECT_EQ(e[3]["player_id"], players[4].playerId);
    EXPECT_EQ(e[3]["rank"], 5);
    EXPECT_GE(top.body["count"].get<std::int64_t>(), 5);

    // Raising a score moves the ranks below it.
    ASSERT_EQ(report(api, "test_ranks", players[4], std::to_string(base + 95)).body["rank"], 1);
    // players[4] went from base + 10 to base + 95, so one score now stands above the tie at base +
    // 90 and its rank drops from 1 to 2.
    EXPECT_EQ(api.get("/v1/leaderboards/test_ranks/scores?top=0", players[1].token).body["player"]["rank"], 2);

    // A player without a score has no entry.
    SignedIn fresh = signInNew(api);
    // With no own entry to append, top=2 yields exactly two entries, and "player" is null rather
    // than a zero score.
    Reply none = api.get("/v1/leaderboards/test_ranks/scores?top=2", fresh.token);
    EXPECT_TRUE(none.body["player"].is_null());
    EXPECT_EQ(none.body["entries"].size(), 2u);
}

// Covers both ends of the signed range and two neighbours at the top. As doubles, LLONG_MAX and
// LLONG_MAX - 1 both round to 2^63, so any detour through floating point would merge them into a
// tie.
TEST(BehaviourLeaderboard, SixtyFourBitScoresStayExact) {
    Api api;
    SignedIn low = signInNew(api), high = signInNew(api), near = signInNew(api);
    // In the text form of orderedHex() the flipped sign bit turns LLONG_MIN into sixteen zeros and
    // LLONG_MAX into sixteen f digits, so text order still matches score order.
    ASSERT_EQ(report(api, "test_extremes", low, std::to_string(LLONG_MIN)).status, 200);
    ASSERT_EQ(report(api, "test_extremes", high, std::to_string(LLONG_MAX)).status, 200);
    // Two values a double cannot tell apart.
    ASSERT_EQ(report(api, "test_extremes", near, std::to_string(LLONG_MAX - 1)).status, 200);
    // 100 is the largest top the server takes; 101 is among the refused queries further down.
    Reply top = api.get("/v1/leaderboards/test_extremes/scores?top=100", low.token);
    ASSERT_EQ(top.status, 200);
    EXPECT_EQ(top.body["entries"][0]["score"].get<std::int64_t>(), LLONG_MAX);
    EXPECT_EQ(top.body["entries"][1]["score"].get<std::int64_t>(), LLONG_MAX - 1);
    EXPECT_EQ(top.body["entries"][1]["rank"], 2);
    EXPECT_EQ(top.body["player"]["score"].get<std::int64_t>(), LLONG_MIN);
    // The lowest score has all the others above it, so its rank equals the count: with these three
    // players, rank 3 of 3.
    EXPECT_EQ(top.body["player"]["rank"].get<std::int64_t>(), top.body["count"].get<std::int64_t>());
    // The lowest score is still a score: INT64_MIN does not improve on itself.
    EXPECT_FALSE(report(api, "test_extremes", low, std::to_string(LLONG_MIN)).body["improved"].get<bool>());
}

// Six threads report for one player at once. A server that reads the best score and writes it back
// in separate steps could let a lower report overwrite a higher one; the final read would show
// that.
TEST(BehaviourLeaderboard, ConcurrentReportsOfOnePlayerKeepTheHighest) {
    SignedIn p;
    {
        Api api;
        p = signInNew(api);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own client, so the reports travel over separate connections and
            // can overlap.
            Api api;
            for (int i = 0; i < 20; ++i) report(api, "test_race", p, std::to_string((i * 37 + t * 11) % 500));
        });
    for (auto& t : threads) t.join();
    Api api;
    // Recomputes the highest reported score with the same formula. It is 499, from t = 5 and i =
    // 12: 444 + 55. That report comes midway through its thread, so lower ones follow it and must
    // not replace it.
    std::int64_t best = -1;
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 20; ++i) best = std::max<std::int64_t>(best, (i * 37 + t * 11) % 500);
    Reply r = api.get("/v1/leaderboards/test_race/scores?top=1", p.token);
    EXPECT_EQ(r.body["player"]["score"].get<std::int64_t>(), best);
}

TEST(BehaviourLeaderboard, BadReportsAndQueriesAreRefused) {
    Api api;
    SignedIn p = signInNew(api);
    struct Case {
        const char* body;
        const char* error;
    };
    // The first two differ in how the number parses: 9223372036854775808 still fits an unsigned
    // 64-bit integer, so it is an integer out of range, while the negative one fits no integer
    // type. 1e3 is a whole number, but its notation makes it a float.
    const Case bodies[] = {
        {R"({"score":9223372036854775808})", "out_of_range"},
        {R"({"score":-9223372036854775809})", "wrong_type"},   // beyond 64 bits: read as a float
        {R"({"score":1.5})", "wrong_type"},
        {R"({"score":1e3})", "wrong_type"},
        {R"({"score":"100"})", "wrong_type"},
        {R"({"score":null})", "wrong_type"},
        {R"({})", "missing_field"},
        {R"({"score":1,"player_id":"1"})", "unknown_field"},
        {R"({"score":1,"score":2})", "bad_json"},
    };
    for (const Case& c : bodies) {
        // The explicit std::string picks the overload that sends the text untouched; a json
        // argument would be serialized first, which would hide faults such as the duplicate key.
        Reply r = api.post("/v1/leaderboards/chimney_drop_best_score/scores", std::string(c.body), p.token);
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.body["error"], c.error) << c.body;
    }
    // Score and token are valid here, so only the board name can cause the refusal.
    EXPECT_EQ(report(api, "no_such_board", p, "1").status, 404);
    EXPECT_EQ(api.get("/v1/leaderboards/no_such_board/scores", p.token).body["error"], "unknown_board");
    // Accepted values run from 0 to 100. The rest covers text, an empty value, trailing
    // characters, an unknown parameter and a number too large for 32 bits.
    for (const char* query : {"?top=-1", "?top=101", "?top=abc", "?top=", "?top=1x", "?limit=3", "?top=99999999999"}) {
        Reply r = api.get(std::string("/v1/leaderboards/chimney_drop_best_score/scores") + query, p.token);
        EXPECT_EQ(r.status, 400) << query;
        EXPECT_EQ(r.body["error"], "bad_query") << query;
    }
}

}  // namespace
}  // namespace chimney::services::test
