#pragma once
// Union-find over the integers 0 … length − 1, with union by rank and full path compression.
// Elements outside the range are refused with an error in the log (FindSet answers -1).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace chimney {

class DisjointSet {
public:
    explicit DisjointSet(int32_t length = 0);

    int32_t Length() const { return static_cast<int32_t>(_parent.size()); }
    // Starts over with `length` elements, each its own root of rank 0 (storage is reused).
    void Reset(int32_t length);
    // Makes x a root of rank 0 again.
    void MakeSet(int32_t x);
    // The root of x; every element on the way gets the root as its parent.
    int32_t FindSet(int32_t x) {
        if (x < 0 || static_cast<size_t>(x) >= _parent.size()) return Refuse(x);
        return Find(_parent.data(), x);
    }
    // A hint that x's entry will be read soon (x must be in range).
    void Prefetch(int32_t x) const { __builtin_prefetch(_parent.data() + x); }
    // Joins the sets of x and y (nothing when they are already one).
    void Union(int32_t x, int32_t y) { LinkRoots(FindSet(x), FindSet(y)); }
    // Joins two roots by rank: equal ranks put rx under ry and raise ry's rank; otherwise the
    // lower-ranked root goes under the other. Answers the joined set's root: rx when both are
    // the same root (nothing changes), -1 for -1.
    int32_t LinkRoots(int32_t rx, int32_t ry) {
        if (rx < 0 || ry < 0) return -1;
        return Link(_parent.data(), _rank.data(), rx, ry);
    }
    int32_t FindImmidiateParent(int32_t x) const;
    int32_t FindRank(int32_t x) const;

    // The same operations without range tests, for a tight loop over elements it knows to be
    // in range. It holds the storage itself, so the loop's other writes (a byte table, say) do
    // not make every find look the storage up again. Valid until the set's next Reset.
    class Unchecked {
    public:
        int32_t FindSet(int32_t x) const { return Find(_parent, x); }
        int32_t LinkRoots(int32_t rx, int32_t ry) const { return Link(_parent, _rank, rx, ry); }
        void Prefetch(int32_t x) const { __builtin_prefetch(_parent + x); }
        // A hint that the entry of x's parent, most often its root, will be read soon; reads x's
        // own entry, which should be on its way already (Prefetch).
        void PrefetchParent(int32_t x) const { __builtin_prefetch(_parent + _parent[x]); }

    private:
        friend class DisjointSet;
        Unchecked(int32_t* parent, uint8_t* rank) : _parent(parent), _rank(rank) {}
        int32_t* _parent;
        uint8_t* _rank;
    };
    Unchecked InRange() { return Unchecked(_parent.data(), _rank.data()); }

private:
    // Union by rank with full compression keeps nearly every path at two links or fewer: those
    // take no loop (one test, rarely true, sends a longer path to FindDeep) and store only x's
    // entry, since the element above x then already points at the root. So a find has almost
    // no branch to mispredict and leaves the much-read root entries unwritten.
    static int32_t Find(int32_t* parent, int32_t x) {
        const int32_t up = parent[x];
        const int32_t root = parent[up];
        if (parent[root] != root) [[unlikely]] return FindDeep(parent, x, root);
        parent[x] = root;
        return root;
    }
    static int32_t FindDeep(int32_t* parent, int32_t x, int32_t above);  // above is on x's path
    // LinkRoots on valid roots, without branches on the ranks or on rx == ry, so a caller that
    // links two roots that may be one has no branch to mispredict either.
    static int32_t Link(int32_t* parent, uint8_t* rank, int32_t rx, int32_t ry) {
        const uint8_t rankX = rank[rx];
        const uint8_t rankY = rank[ry];
        const bool xUnder = rankX <= rankY;
        const int32_t child = xUnder ? rx : ry;
        const int32_t root = xUnder ? ry : rx;
        const uint8_t rootRank = xUnder ? rankY : rankX;
        parent[child] = root;
        rank[root] = static_cast<uint8_t>(rootRank + ((rx != ry) & (rankX == rankY)));
        return root;
    }
    bool Check(int32_t x) const;
    int32_t Refuse(int32_t x) const;  // logs an element out of range; answers -1

    std::vector<int32_t> _parent;
    std::vector<uint8_t> _rank;  // a rank never exceeds log2(length) < 32
};

}  // namespace chimney
