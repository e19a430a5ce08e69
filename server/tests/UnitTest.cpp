// The pieces under the routes whose faults the HTTP suite would only see indirectly.
#include "src/RankTree.h"
#include "src/Util.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace chimney::services {
namespace {

TEST(RankTree, RanksMatchABruteForceCountWithTiesAndExtremes) {
    RankTree tree;
    std::vector<std::int64_t> scores = {LLONG_MIN, LLONG_MAX, LLONG_MAX - 1, 0, 0, -1};
    std::mt19937_64 random(7);
    // Values run from -25 to 24, so 500 draws over 50 scores are bound to tie.
    for (int i = 0; i < 500; ++i) scores.push_back(static_cast<std::int64_t>(random() % 50) - 25);
    // The other two key fields differ for each entry, so equal scores still make distinct keys.
    for (std::size_t i = 0; i < scores.size(); ++i)
        tree.insert({scores[i], static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(i)});
    for (std::int64_t probe : scores) {
        std::int64_t higher = 0;
        for (std::int64_t s : scores) higher += s > probe;
        // Only strictly higher scores count, so ties share a rank: LLONG_MAX gets 1 and LLONG_MAX
        // - 1 gets 2.
        EXPECT_EQ(tree.rankOf(probe), higher + 1) << probe;
    }
    std::vector<std::int64_t> top;
    tree.forTop(3, [&](const RankKey& k) { top.push_back(k.score); });
    EXPECT_EQ(top, (std::vector<std::int64_t>{LLONG_MAX, LLONG_MAX - 1, 24}));
    // Five entries stand above the 1, so it ranks 6; ties leave gaps.
    EXPECT_EQ(competitionRanks({9, 9, 7, 7, 7, 1}), (std::vector<std::int32_t>{1, 1, 3, 3, 3, 6}));
}

TEST(OrderedHex, TextOrderIsScoreOrder) {
    std::vector<std::int64_t> v = {LLONG_MIN, LLONG_MIN + 1, -1, 0, 1, LLONG_MAX - 1, LLONG_MAX};
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(fromOrderedHex(orderedHex(v[i])), v[i]);
        if (i > 0) {
            // Checking neighbours is enough, since text order is transitive. The step from -1 to 0
            // is where plain two's complement hex would sort wrongly.
            EXPECT_LT(orderedHex(v[i - 1]), orderedHex(v[i]));
        }
    }
}

}  // namespace
}  // namespace chimney::services
