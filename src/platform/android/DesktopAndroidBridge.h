#pragma once
// The bridge on a desktop: there is no Android runtime, so every call fails with an
// AndroidUnavailable (an AndroidException) that names what was asked.
#include "platform/android/AndroidBridge.h"

namespace chimney {

class DesktopAndroidBridge final : public IAndroidBridge {
public:
    AndroidClass FindClass(std::string_view className) override;
    AndroidValue GetStatic(const AndroidClass& javaClass, std::string_view field) override;
    AndroidValue CallStatic(const AndroidClass& javaClass, std::string_view method,
                            const AndroidArgs& args = {}) override;
    AndroidValue Call(AndroidObject target, std::string_view method,
                      const AndroidArgs& args = {}) override;
};

}  // namespace chimney
