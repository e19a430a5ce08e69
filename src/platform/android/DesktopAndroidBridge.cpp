#include "platform/android/DesktopAndroidBridge.h"

namespace chimney {
namespace {

[[noreturn]] void Unavailable(std::string_view what) {
    throw AndroidUnavailable("No Android runtime on this platform: " + std::string(what));
}

}  // namespace

AndroidClass DesktopAndroidBridge::FindClass(std::string_view className) { Unavailable(className); }

AndroidValue DesktopAndroidBridge::GetStatic(const AndroidClass& javaClass, std::string_view field) {
    Unavailable(javaClass.Name + "." + std::string(field));
}

AndroidValue DesktopAndroidBridge::CallStatic(const AndroidClass& javaClass, std::string_view method,
                                              const AndroidArgs&) {
    Unavailable(javaClass.Name + "." + std::string(method));
}

// The object handle is ignored, so the message holds the method alone.
AndroidValue DesktopAndroidBridge::Call(AndroidObject, std::string_view method, const AndroidArgs&) {
    Unavailable(method);
}

}  // namespace chimney
