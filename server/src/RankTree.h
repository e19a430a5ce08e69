// An order-statistic tree of one leaderboard: each player's best score, ordered best first
// (higher score, then earlier achievement, then lower player id). Insert, erase and rank are
// logarithmic; the rank of a score is 1 + the number of strictly higher scores, so equal
// scores share a rank.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace chimney::services {

struct RankKey {
    std::int64_t score;
    std::int64_t achievedUs;
    std::int64_t player;
};

struct RankOrder {
    bool operator()(const RankKey& a, const RankKey& b) const {
        if (a.score != b.score) return a.score > b.score;   // no negation: INT64_MIN is a score
        if (a.achievedUs != b.achievedUs) return a.achievedUs < b.achievedUs;
        return a.player < b.player;
    }
};

class RankTree {
public:
    void insert(const RankKey& key) { _tree.insert(key); }
    void erase(const RankKey& key) { _tree.erase(key); }
    std::size_t size() const { return _tree.size(); }
    void clear() { _tree.clear(); }

    // 1 + the number of entries with a strictly higher score.
    std::int64_t rankOf(std::int64_t score) const {
        RankKey probe{score, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::min()};
        return static_cast<std::int64_t>(_tree.order_of_key(probe)) + 1;
    }

    // The first `count` entries, best first.
    template <typename Fn>
    void forTop(std::size_t count, Fn&& fn) const {
        auto it = _tree.begin();
        for (std::size_t i = 0; i < count && it != _tree.end(); ++i, ++it) fn(*it);
    }

private:
    __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, RankOrder, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>
        _tree;
};

// Competition ranks for a best-first run starting at the top of the board.
inline std::vector<std::int32_t> competitionRanks(const std::vector<std::int64_t>& scores) {
    std::vector<std::int32_t> ranks(scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i) {
        ranks[i] = (i > 0 && scores[i] == scores[i - 1]) ? ranks[i - 1]
                                                         : static_cast<std::int32_t>(i + 1);
    }
    return ranks;
}

}  // namespace chimney::services
