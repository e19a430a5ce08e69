#pragma once
// Small stateless helpers: angles, fitting sizes, rotating points, the MD5 digest, Unix time,
// layer masks, random draws, screen metrics and a timed wait condition.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Random.h"
#include "engine/render/Camera.h"
#include "toolbox/helpers/HelperEnum.h"

namespace chimney {

namespace Helper {
// angle modulo 360 (sign of angle), then into -180..180 (-180 stays); with forcePositive, 0
// up to below 360. NaN and infinities give 0.
float NormalizeAngle(float angle, bool forcePositive = false);
hearth::Vector3 NormalizeAngle(const hearth::Vector3& angles, bool forcePositive = false);
// The smaller of boundWidth / width and boundHeight / height; a bound of 0 or less is no
// bound (the largest float when there is none). A size of 0 or less in an axis leaves that
// axis unbounded too.
float ScaleToFitSize(float width, float height, float boundWidth, float boundHeight);
hearth::Vector3 RotatePointAroundPivot(const hearth::Vector3& point, const hearth::Vector3& pivot, const hearth::Vector3& eulerDegrees);
hearth::Vector3 RotatePointAroundPivot(const hearth::Vector3& point, const hearth::Vector3& pivot, const hearth::Quaternion& rotation);
// 32 lowercase hexadecimal digits of the MD5 digest of the UTF-8 bytes.
std::string GetMD5Hash(std::string_view input);
}  // namespace Helper

namespace HelperDateTime {
// 1970-01-01 00:00:00 UTC.
inline constexpr std::chrono::sys_seconds UnixBase{};
// Seconds (with fraction) since UnixBase.
double GetUnixTimestamp();
std::chrono::sys_seconds ToUnixDateTime(int64_t totalSeconds);
}  // namespace HelperDateTime

// Masks of the 32 layers; layers are taken modulo 32 (negative ones too).
namespace HelperLayerMask {
uint32_t MakeMask(std::span<const int> layers);
inline uint32_t MakeMask(std::initializer_list<int> layers) { return MakeMask(std::span<const int>(layers.begin(), layers.size())); }
inline uint32_t OnlyInclude(std::initializer_list<int> layers) { return MakeMask(layers); }
inline uint32_t EverythingExclude(std::initializer_list<int> layers) { return ~MakeMask(layers); }
bool Contain(uint32_t layerMask, int layer);
}  // namespace HelperLayerMask

// Draws from the engine's shared generator: floats include both ends, integers exclude the
// upper end.
namespace HelperRandom {
hearth::Vector2 Vector2(const hearth::Vector2& a, const hearth::Vector2& b);
hearth::Vector3 Vector3(const hearth::Vector3& a, const hearth::Vector3& b);
// An integer in min..max-1 not in ignore. No candidate left: logs an error and gives min.
int IgnoreNumber(int min, int max, std::span<const int> ignore);
// count distinct such integers in draw order; fewer when there are not enough candidates
// (with an error line).
std::vector<int> ListIgnoreNumber(int min, int max, int count, std::span<const int> ignore);
// Uniform over minLow..maxLow joined with minHigh..maxHigh.
float Float(float minLow, float maxLow, float minHigh, float maxHigh);
// A world point through a random viewport point inside rect (viewport units) at a random
// distance in minDistance..maxDistance in front of the camera.
hearth::Vector3 ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, float minDistance, float maxDistance);
// A uniformly drawn member of the enum class T (its members as EnumMembers finds them); an
// enumeration without members gives its default value.
template <typename T>
T Enum() {
    constexpr std::span<const T> members = EnumMembers<T>();
    if constexpr (members.empty()) {
        return T{};
    } else {
        return members[static_cast<size_t>(hearth::Random::Range(0, static_cast<int32_t>(members.size())))];
    }
}
}  // namespace HelperRandom

// Screen metrics from the engine's screen size and dots per inch.
namespace HelperScreen {
struct Aspect {
    int x = 0, y = 0;
    bool operator==(const Aspect&) const = default;
};
// Longer side over shorter side; 0 while a side is 0 (a minimised window).
float GetAspectRatio();
float GetPhysicalWidth();
float GetPhysicalHeight();
float GetPhysicalSize();
constexpr bool IsIpad() { return false; }
bool IsTablet();
Aspect GetAspectVector2();
}  // namespace HelperScreen

// A wait condition for routines (co_await WaitUntil(WaitUntilTimeOut(...)) or call
// KeepWaiting once per frame): waits while the predicate is false, and with a time-out above
// 0 stops waiting once that much scaled time has passed.
class WaitUntilTimeOut {
public:
    WaitUntilTimeOut(std::function<bool()> predicate, float timeOut = 0);
    bool KeepWaiting();
    bool operator()() { return !KeepWaiting(); }
    bool TimedOut() const { return _timedOut; }

private:
    std::function<bool()> _predicate;
    float _originalTimeOut = 0;
    float _currentTimeOut = 0;
    bool _timedOut = false;
};

// Deactivates its own object on a tablet, when created.
class DisableOnTablet final : public hearth::Behaviour {
    HEARTH_COMPONENT(DisableOnTablet)
public:
    void OnCreated() override;
};

namespace SpecialFolder {
// The parent folder of the persistent data folder.
std::string Root();
// The data folder joined with "Resources".
std::string Resources();
}  // namespace SpecialFolder

}  // namespace chimney
