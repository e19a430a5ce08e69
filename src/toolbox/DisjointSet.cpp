/*
 * Holds the out-of-line part of the union-find: sizing, range-tested access and the find for long
 * paths. The header's inline Find calls FindDeep when two links do not reach the root.
 */
#include "toolbox/DisjointSet.h"

#include <string>

#include "engine/Log.h"

namespace chimney {

DisjointSet::DisjointSet(int32_t length) { Reset(length); }

void DisjointSet::Reset(int32_t length) {
    if (length < 0) {
        hearth::Log::Error("DisjointSet: negative length " + std::to_string(length));
        length = 0;
    }
    _parent.resize(static_cast<size_t>(length));
    _rank.assign(static_cast<size_t>(length), 0);
    int32_t* parent = _parent.data();
    // The resize above keeps old parents, so each entry is rewritten here; the ranks were already
    // zeroed by assign.
    for (int32_t i = 0; i < length; ++i) parent[i] = i;
}

bool DisjointSet::Check(int32_t x) const {
    if (x >= 0 && static_cast<size_t>(x) < _parent.size()) return true;
    hearth::Log::Error("DisjointSet: element out of range: " + std::to_string(x));
    return false;
}

void DisjointSet::MakeSet(int32_t x) {
    if (!Check(x)) return;
    // Only x's own entry changes: elements whose parent is x still lead to it.
    _parent[static_cast<size_t>(x)] = x;
    _rank[static_cast<size_t>(x)] = 0;
}

int32_t DisjointSet::FindDeep(int32_t* parent, int32_t x, int32_t above) {
    // Starting at above skips links Find has already followed. With links 0→1→2→3, x = 0 arrives
    // with above = 2; the first loop reaches 3, the second points 0, 1 and 2 at it.
    int32_t root = above;
    while (parent[root] != root) root = parent[root];
    while (x != root) {
        const int32_t next = parent[x];
        parent[x] = root;
        x = next;
    }
    return root;
}

int32_t DisjointSet::Refuse(int32_t x) const {
    Check(x);
    return -1;
}

int32_t DisjointSet::FindImmidiateParent(int32_t x) const { return Check(x) ? _parent[static_cast<size_t>(x)] : -1; }

int32_t DisjointSet::FindRank(int32_t x) const { return Check(x) ? _rank[static_cast<size_t>(x)] : -1; }

}  // namespace chimney
