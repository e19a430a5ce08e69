/*
 * Keeps one resolver function per row of the start-up table and calls them in table order at
 * creation, before the extra managers. Binding only stores the resolver; the manager itself is
 * looked up when the table runs, so a row must be bound by then to take part.
 */
#include "core/HelperInitializeOrder.h"

#include <string>

#include "engine/Log.h"
#include "engine/Reset.h"

namespace chimney {
namespace {

std::array<std::function<MonoInitializer*()>, HelperInitializeOrder::ORDER.size()>& Rows() {
    static std::array<std::function<MonoInitializer*()>, HelperInitializeOrder::ORDER.size()> rows;
    static bool registered = false;
    if (!registered) {
        registered = true;
        // A world reset empties the rows and clears the flag, so the next call registers the hook
        // again.
        hearth::OnWorldReset([] {
            rows = {};
            registered = false;
        });
    }
    return rows;
}

int RowOf(std::string_view name) {
    for (size_t i = 0; i < HelperInitializeOrder::ORDER.size(); ++i)
        if (HelperInitializeOrder::ORDER[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool HelperInitializeOrder::BindRow(std::string_view managerName, std::function<MonoInitializer*()> resolve) {
    int row = RowOf(managerName);
    if (row < 0) {
        hearth::Log::Error("Not in the start-up table: " + std::string(managerName));
        return false;
    }
    // Binding a row again replaces its earlier resolver.
    Rows()[static_cast<size_t>(row)] = std::move(resolve);
    return true;
}

bool HelperInitializeOrder::IsBound(std::string_view managerName) {
    int row = RowOf(managerName);
    return row >= 0 && static_cast<bool>(Rows()[static_cast<size_t>(row)]);
}

void HelperInitializeOrder::RunTable() {
    auto rows = Rows();  // a copy: a manager's set-up may bind further rows
    for (auto& resolve : rows) {
        if (!resolve) continue;
        // Resolving may already have initialised the manager through Instance(); Init then returns
        // at once.
        if (MonoInitializer* manager = resolve()) manager->Init();
    }
}

void HelperInitializeOrder::OnCreated() {
    RunTable();
    for (auto& another : _anothers)
        if (another) another->Init();
}

}  // namespace chimney
