#pragma once
// Records in slots that stay put: a released slot is taken again by a later Claim, and no
// record ever moves, so the index an owner keeps (a collider's, a body's) stays its own until
// it releases it. The physics worlds keep their colliders, bodies and joints this way; a
// released record stays in the list (its owner pointer cleared) and is skipped by the walks.
#include <cstddef>
#include <vector>

namespace hearth {

template <typename R>
class SlotList {
public:
    // A slot for a new record: a released one if there is one (its record as it was left),
    // else a new R{} at the end.
    int Claim() {
        if (!_free.empty()) {
            int slot = _free.back();
            _free.pop_back();
            return slot;
        }
        _records.emplace_back();
        return static_cast<int>(_records.size()) - 1;
    }
    void Release(int slot) { _free.push_back(slot); }
    // Every record and every free slot gone.
    void clear() {
        _records.clear();
        _free.clear();
    }

    R& operator[](size_t slot) { return _records[slot]; }
    const R& operator[](size_t slot) const { return _records[slot]; }
    size_t size() const { return _records.size(); }
    auto begin() { return _records.begin(); }
    auto end() { return _records.end(); }
    auto begin() const { return _records.begin(); }
    auto end() const { return _records.end(); }

private:
    std::vector<R> _records;
    std::vector<int> _free;
};

}  // namespace hearth
