/*
 * Asks the Android runtime for the device's ID and turns it into an upper-case MD5 string. A
 * failure on either side is logged and comes back as an empty string, so callers need no exception
 * handling for it.
 */
#include "ads/HelperAdMob.h"

#include <openssl/evp.h>

#include <array>

#include "engine/Format.h"
#include "engine/Log.h"
#include "platform/android/AndroidBridge.h"

namespace chimney {

std::string HelperAdMob::GetAndroidID() {
    try {
        IAndroidBridge& bridge = AndroidBridge::Get();
        AndroidObject activity = AndroidBridge::CurrentActivity();
        AndroidObject resolver = bridge.Call(activity, "getContentResolver").AsObject();
        AndroidClass secure = bridge.FindClass("android.provider.Settings$Secure");
        AndroidValue id = bridge.CallStatic(secure, "getString", {resolver, "android_id"});
        return id.Is<std::string>() ? id.AsString() : std::string();  // Java's null: no setting
    } catch (const AndroidException& e) {
        hearth::Log::Warning(hearth::Format("Android ID not available: {0}", e.what()));
        return {};
    }
}

std::string HelperAdMob::GetTestDeviceID() { return Md5UpperHex(GetAndroidID()); }

std::string HelperAdMob::Md5UpperHex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // EVP_Digest stores the real size in length, while EVP_MAX_MD_SIZE merely bounds the buffer.
    // MD5 gives 16 bytes, hence 32 digits.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        hearth::Log::Error("MD5 digest failed");
        return {};
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0x3C gives '3' (0x3C >> 4 = 3), then 'C' (0x3C & 0x0F = 12).
        out.push_back(HEX[digest[i] >> 4]);
        out.push_back(HEX[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace chimney
