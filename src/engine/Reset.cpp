#include "engine/Reset.h"

#include <vector>

namespace hearth {
namespace {
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
}  // namespace

void OnWorldReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void RunWorldResets() {
    // A reset may register new resets (it touches static state again): loop until quiet.
    while (!Resets().empty()) {
        auto resets = std::move(Resets());
        Resets().clear();
        for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
    }
}

}  // namespace hearth
