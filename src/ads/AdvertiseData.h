#pragma once
// The advert service's configuration asset: the rewarded unit ids per platform and the
// devices to be treated as test devices.
#include <string>
#include <vector>

namespace chimney {

struct AdvertiseData {
    std::string VideoID;         // rewarded ad unit id on iOS
    std::string VideoIDAndroid;  // rewarded ad unit id on Android
    // Engine device identifiers of devices to be treated as test devices.
    std::vector<std::string> DevicesID;
    // Further test device ids, already in the ad network's hashed form.
    std::vector<std::string> TestDevicesID;
};

}  // namespace chimney
