#include "toolbox/helpers/Helper.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace chimney {

float Helper::NormalizeAngle(float angle, bool forcePositive) {
    if (!std::isfinite(angle)) return 0.0f;
    float a = std::fmod(angle, 360.0f);
    if (a < -180.0f) a += 360.0f;
    else if (a > 180.0f) a -= 360.0f;
    if (forcePositive && a < 0) a += 360.0f;
    return a;
}

hearth::Vector3 Helper::NormalizeAngle(const hearth::Vector3& v, bool forcePositive) {
    return {NormalizeAngle(v.x, forcePositive), NormalizeAngle(v.y, forcePositive), NormalizeAngle(v.z, forcePositive)};
}

float Helper::ScaleToFitSize(float width, float height, float boundWidth, float boundHeight) {
    constexpr float NONE = std::numeric_limits<float>::max();
    const float sx = boundWidth > 0 && width > 0 ? boundWidth / width : NONE;
    const float sy = boundHeight > 0 && height > 0 ? boundHeight / height : NONE;
    return std::min(sx, sy);
}

hearth::Vector3 Helper::RotatePointAroundPivot(const hearth::Vector3& point, const hearth::Vector3& pivot,
                                               const hearth::Vector3& euler) {
    return RotatePointAroundPivot(point, pivot, hearth::Euler(euler));
}

hearth::Vector3 Helper::RotatePointAroundPivot(const hearth::Vector3& point, const hearth::Vector3& pivot,
                                               const hearth::Quaternion& rotation) {
    return pivot + rotation * (point - pivot);
}

std::string Helper::GetMD5Hash(std::string_view input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        hearth::Log::Error("MD5 digest failed");
        return {};
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(DIGITS[digest[i] >> 4]);
        out.push_back(DIGITS[digest[i] & 15]);
    }
    return out;
}

double HelperDateTime::GetUnixTimestamp() {
    using namespace std::chrono;
    return duration<double>(system_clock::now() - sys_time<system_clock::duration>(UnixBase)).count();
}

std::chrono::sys_seconds HelperDateTime::ToUnixDateTime(int64_t totalSeconds) {
    return UnixBase + std::chrono::seconds(totalSeconds);
}

namespace {
int Bit(int layer) { return ((layer % 32) + 32) % 32; }
}  // namespace

uint32_t HelperLayerMask::MakeMask(std::span<const int> layers) {
    uint32_t mask = 0;
    for (int layer : layers) mask |= 1u << Bit(layer);
    return mask;
}

bool HelperLayerMask::Contain(uint32_t layerMask, int layer) { return (layerMask >> Bit(layer)) & 1u; }

hearth::Vector2 HelperRandom::Vector2(const hearth::Vector2& a, const hearth::Vector2& b) {
    const float x = hearth::Random::Range(a.x, b.x);
    return {x, hearth::Random::Range(a.y, b.y)};
}

hearth::Vector3 HelperRandom::Vector3(const hearth::Vector3& a, const hearth::Vector3& b) {
    const float x = hearth::Random::Range(a.x, b.x);
    const float y = hearth::Random::Range(a.y, b.y);
    return {x, y, hearth::Random::Range(a.z, b.z)};
}

namespace {
std::vector<int> Candidates(int min, int max, std::span<const int> ignore) {
    std::vector<int> out;
    for (int64_t i = min; i < max; ++i)
        if (std::find(ignore.begin(), ignore.end(), static_cast<int>(i)) == ignore.end()) out.push_back(static_cast<int>(i));
    return out;
}
}  // namespace

int HelperRandom::IgnoreNumber(int min, int max, std::span<const int> ignore) {
    const std::vector<int> candidates = Candidates(min, max, ignore);
    if (candidates.empty()) {
        hearth::Log::Error("IgnoreNumber: no number left in " + std::to_string(min) + ".." + std::to_string(max));
        return min;
    }
    return candidates[static_cast<size_t>(hearth::Random::Range(0, static_cast<int32_t>(candidates.size())))];
}

std::vector<int> HelperRandom::ListIgnoreNumber(int min, int max, int count, std::span<const int> ignore) {
    std::vector<int> candidates = Candidates(min, max, ignore);
    if (count > static_cast<int>(candidates.size()))
        hearth::Log::Error("ListIgnoreNumber: " + std::to_string(count) + " asked, " + std::to_string(candidates.size()) + " left");
    std::vector<int> out;
    while (static_cast<int>(out.size()) < count && !candidates.empty()) {
        const auto k = static_cast<size_t>(hearth::Random::Range(0, static_cast<int32_t>(candidates.size())));
        out.push_back(candidates[k]);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return out;
}

float HelperRandom::Float(float minLow, float maxLow, float minHigh, float maxHigh) {
    const float gap = minHigh - maxLow;
    const float r = hearth::Random::Range(minLow, maxHigh - gap);
    return r > maxLow ? r + gap : r;
}

hearth::Vector3 HelperRandom::ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, float minDistance,
                                              float maxDistance) {
    const float x = hearth::Random::Range(rect.x, rect.x + rect.width);
    const float y = hearth::Random::Range(rect.y, rect.y + rect.height);
    const float d = hearth::Random::Range(minDistance, maxDistance);
    return camera.ViewportToWorldPoint(hearth::Vector3(x, y, d));
}

float HelperScreen::GetAspectRatio() {
    const int w = hearth::Screen::Width(), h = hearth::Screen::Height();
    const int lo = std::min(w, h), hi = std::max(w, h);
    return lo > 0 ? static_cast<float>(hi) / static_cast<float>(lo) : 0.0f;
}

namespace {
float Dpi() {
    const float dpi = hearth::Screen::Dpi();
    return dpi > 0 ? dpi : 96.0f;
}
}  // namespace

float HelperScreen::GetPhysicalWidth() { return static_cast<float>(hearth::Screen::Width()) / Dpi(); }
float HelperScreen::GetPhysicalHeight() { return static_cast<float>(hearth::Screen::Height()) / Dpi(); }
float HelperScreen::GetPhysicalSize() { return std::hypot(GetPhysicalWidth(), GetPhysicalHeight()); }

bool HelperScreen::IsTablet() {
    if (std::max(hearth::Screen::Width(), hearth::Screen::Height()) < 800) return false;
    if (GetPhysicalSize() < 6.5f) return false;
    return GetAspectRatio() < 2.0f;
}

HelperScreen::Aspect HelperScreen::GetAspectVector2() {
    const float r = GetAspectRatio();
    if (r >= 2.0f) return {2, 1};
    if (r >= 1.7f) return {16, 9};
    if (r > 1.6f) return {5, 3};
    if (r == 1.6f) return {16, 10};
    if (r >= 1.5f) return {3, 2};
    return {4, 3};
}

WaitUntilTimeOut::WaitUntilTimeOut(std::function<bool()> predicate, float timeOut)
    : _predicate(std::move(predicate)), _originalTimeOut(timeOut), _currentTimeOut(timeOut) {}

bool WaitUntilTimeOut::KeepWaiting() {
    const bool done = !_predicate || _predicate();
    if (_originalTimeOut <= 0) return !done;
    if (_currentTimeOut <= 0) {
        _timedOut = !done;
        return false;
    }
    _currentTimeOut -= hearth::Time::DeltaTime();
    return !done;
}

void DisableOnTablet::OnCreated() {
    if (HelperScreen::IsTablet()) GetSceneObject()->SetActive(false);
}

std::string SpecialFolder::Root() {
    return std::filesystem::path(hearth::Application::PersistentDataPath()).parent_path().string();
}

std::string SpecialFolder::Resources() {
    return (std::filesystem::path(hearth::Application::PersistentDataPath()) / "Resources").string();
}

}  // namespace chimney
