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
        int32_t* parent = _parent.data();
        int32_t root = x;
        while (parent[root] != root) root = parent[root];
        while (x != root) {
            const int32_t next = parent[x];
            parent[x] = root;
            x = next;
        }
        return root;
    }
    // A hint that x's entry will be read soon (x must be in range).
    void Prefetch(int32_t x) const { __builtin_prefetch(_parent.data() + x); }
    // Joins the sets of x and y (nothing when they are already one).
    void Union(int32_t x, int32_t y) { LinkRoots(FindSet(x), FindSet(y)); }
    // Joins two roots by rank: equal ranks put rx under ry and raise ry's rank; otherwise the
    // lower-ranked root goes under the other. Nothing for -1 or equal roots.
    void LinkRoots(int32_t rx, int32_t ry) {
        if (rx < 0 || ry < 0 || rx == ry) return;
        uint8_t& rankX = _rank[static_cast<size_t>(rx)];
        uint8_t& rankY = _rank[static_cast<size_t>(ry)];
        if (rankX == rankY) {
            _parent[static_cast<size_t>(rx)] = ry;
            rankY = static_cast<uint8_t>(rankY + 1);
        } else if (rankX > rankY) {
            _parent[static_cast<size_t>(ry)] = rx;
        } else {
            _parent[static_cast<size_t>(rx)] = ry;
        }
    }
    int32_t FindImmidiateParent(int32_t x) const;
    int32_t FindRank(int32_t x) const;

private:
    bool Check(int32_t x) const;
    int32_t Refuse(int32_t x) const;  // logs an element out of range; answers -1

    std::vector<int32_t> _parent;
    std::vector<uint8_t> _rank;  // a rank never exceeds log2(length) < 32
};

}  // namespace chimney
