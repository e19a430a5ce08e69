#include "engine/Reset.h"

#include <mutex>
#include <vector>

namespace hearth {
namespace {
std::mutex& ResetsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
}  // namespace

void OnWorldReset(std::function<void()> reset) {
    std::lock_guard lock(ResetsMutex());
    Resets().push_back(std::move(reset));
}

void RunWorldResets() {
    // A reset may register new resets (it touches static state again): loop until quiet,
    // running each batch outside the lock.
    while (true) {
        std::vector<std::function<void()>> resets;
        {
            std::lock_guard lock(ResetsMutex());
            if (Resets().empty()) break;
            resets.swap(Resets());
        }
        for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
    }
}

}  // namespace hearth
