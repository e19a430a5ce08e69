#include "engine/Math.h"

#include <algorithm>
#include <cmath>

namespace hearth {

Color Color::Lerp(const Color& a, const Color& b, float t) {
    t = Clamp01(t);
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

Quaternion Euler(const Vector3& degrees) {
    Vector3 r = glm::radians(degrees);
    Quaternion qx = glm::angleAxis(r.x, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(r.y, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(r.z, Vector3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

namespace {
float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 360.0f - 1e-4f) d = 0.0f;
    return d;
}
}  // namespace

Vector3 ToEuler(const Quaternion& rotation) {
    // M = Ry * Rx * Rz; M(r, c) is m[c][r] in glm.
    Quaternion q = glm::normalize(rotation);
    glm::mat3 m = glm::mat3_cast(q);
    // x from both its sine and cosine: asin alone loses precision near the poles.
    float sx = -m[2][1];
    float cx = std::hypot(m[0][1], m[1][1]);
    float x = std::atan2(sx, cx);
    // y from the third column while it carries it; straight up or down, z folds into y.
    float y = cx > 1e-6f ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
    // z is what is left once x and y are undone, so near the poles, where y and z nearly do
    // the same, whatever y got wrong z takes back and the rotation round-trips.
    Quaternion rest = glm::conjugate(glm::angleAxis(x, Vector3(1, 0, 0))) *
                      glm::conjugate(glm::angleAxis(y, Vector3(0, 1, 0))) * q;
    float z = 2.0f * std::atan2(rest.z, rest.w);
    return Vector3(Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z)));
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }
bool Approximately(float a, float b) {
    return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-6f);
}
float Repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.0f, length); }

// The critically damped spring's closed form, with the usual rational approximation of e^-x.
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
    smoothTime = std::isfinite(smoothTime) ? std::max(0.0001f, smoothTime) : 0.0001f;
    if (!std::isfinite(deltaTime) || deltaTime <= 0) return current;
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    // The move is limited to maxSpeed × smoothTime.
    const float maxChange = maxSpeed * smoothTime;
    const float length = glm::length(change);
    if (std::isfinite(maxChange) && length > maxChange && length > 0) change *= maxChange / length;
    const Vector3 goal = current - change;
    const Vector3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    Vector3 result = goal + (change + temp) * decay;
    // Never past the target.
    if (glm::dot(target - current, result - target) > 0) {
        result = target;
        velocity = (result - target) / deltaTime;
    }
    return result;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    Vector3 v(velocity, 0, 0);
    const float r = SmoothDamp(Vector3(current, 0, 0), Vector3(target, 0, 0), v, smoothTime, maxSpeed, deltaTime).x;
    velocity = v.x;
    return r;
}

}  // namespace hearth
