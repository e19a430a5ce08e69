#pragma once
// This device's identity as the ad network sees it.
#include <string>
#include <string_view>

namespace chimney {

class HelperAdMob {
public:
    // The Android secure setting ANDROID_ID, read over the bridge to the Android runtime
    // (Settings.Secure.getString with the activity's content resolver). Empty, with a warning,
    // where the runtime cannot answer (every desktop).
    static std::string GetAndroidID();
    // The id the ad network and the consent SDK expect for a test device: the MD5 digest of
    // the UTF-8 bytes of GetAndroidID() as 32 upper-case hexadecimal digits.
    static std::string GetTestDeviceID();
    // The same digest of any text.
    static std::string Md5UpperHex(std::string_view text);
};

}  // namespace chimney
