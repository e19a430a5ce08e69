/*
 * Keeps the installed bridge in a function-local static and falls back to a desktop bridge when
 * none is set. Installing one also registers a world-reset hook, at most one at a time, which
 * drops the bridge and permits registration again. The activity lookup goes through whichever
 * bridge is current.
 */
#include "platform/android/AndroidBridge.h"

#include "engine/Reset.h"
#include "platform/android/DesktopAndroidBridge.h"

namespace chimney {
namespace {

std::shared_ptr<IAndroidBridge>& Installed() {
    static std::shared_ptr<IAndroidBridge> bridge;
    return bridge;
}

bool& ResetRegistered() {
    static bool registered = false;
    return registered;
}

}  // namespace

std::int64_t AndroidValue::AsLong() const {
    // Only a 32-bit integer widens; a bool or string reaches Get and throws.
    if (const auto* v = std::get_if<std::int32_t>(&_value)) return *v;
    return Get<std::int64_t>("long");
}

IAndroidBridge& AndroidBridge::Get() {
    static DesktopAndroidBridge desktop;
    if (auto& bridge = Installed()) return *bridge;
    return desktop;
}

void AndroidBridge::Set(std::shared_ptr<IAndroidBridge> bridge) {
    Installed() = std::move(bridge);
    if (!ResetRegistered()) {
        ResetRegistered() = true;
        hearth::OnWorldReset([] {
            Installed().reset();
            ResetRegistered() = false;
        });
    }
}

AndroidObject AndroidBridge::CurrentActivity() {
    IAndroidBridge& bridge = Get();
    AndroidObject activity = bridge.GetStatic(bridge.FindClass(ACTIVITY_CLASS), ACTIVITY_FIELD).AsObject();
    // A null reference becomes the same exception type as a wrongly typed value, so callers have
    // one failure to catch.
    if (activity.IsNull()) throw AndroidException("No current activity");
    return activity;
}

}  // namespace chimney
