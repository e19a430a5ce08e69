#include "engine/anim/IK.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace hearth::IK {

namespace {
constexpr float EPS = 1e-6f;

Vector3 SafeNormalize(const Vector3& v, const Vector3& fallback) {
    float len = glm::length(v);
    return len > EPS ? v / len : fallback;
}

Vector3 AnyPerpendicular(const Vector3& v) {
    Vector3 axis = std::abs(v.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    return glm::normalize(glm::cross(v, axis));
}
}  // namespace

Quaternion FromTo(const Vector3& from, const Vector3& to) {
    Vector3 a = SafeNormalize(from, Vector3(0, 0, 1)), b = SafeNormalize(to, Vector3(0, 0, 1));
    float d = glm::dot(a, b);
    // Parallel and opposite directions have a cross product near zero, which gives no usable axis.
    // The first case needs no turn, the second takes half a turn about any perpendicular.
    if (d >= 1.0f - 1e-7f) return IdentityRotation();
    if (d <= -1.0f + 1e-7f) return glm::angleAxis(glm::pi<float>(), AnyPerpendicular(a));
    Vector3 axis = glm::normalize(glm::cross(a, b));
    return glm::angleAxis(std::acos(std::clamp(d, -1.0f, 1.0f)), axis);
}

void SolveTwoBone(Transform& upper, Transform& lower, Transform& end, const Vector3& target, const Vector3& bendHint) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return;
    Vector3 a = upper.Position(), b = lower.Position(), c = end.Position();
    float lab = glm::length(b - a), lcb = glm::length(c - b);
    if (lab < EPS || lcb < EPS) return;
    float lat = std::clamp(glm::length(target - a), std::abs(lab - lcb) + 1e-4f, lab + lcb - 1e-4f);

    // 1. The knee angle that puts the end at the target's distance.
    Vector3 ba = (a - b) / lab, bc = (c - b) / lcb;
    float interior0 = std::acos(std::clamp(glm::dot(ba, bc), -1.0f, 1.0f));
    float interior1 = std::acos(std::clamp((lab * lab + lcb * lcb - lat * lat) / (2 * lab * lcb), -1.0f, 1.0f));
    Vector3 axis = glm::cross(bc, ba);
    if (glm::length(axis) < 1e-4f) {
        // Straight: bend so that the middle joint moves toward the hint.
        axis = glm::cross(SafeNormalize(bendHint, AnyPerpendicular(bc)), bc);
        if (glm::length(axis) < 1e-4f) axis = AnyPerpendicular(bc);
    }
    axis = glm::normalize(axis);
    // Turning bc about axis (= bc x ba) by +angle moves it toward ba, closing the joint.
    lower.SetRotation(glm::normalize(glm::angleAxis(interior0 - interior1, axis) * lower.Rotation()));

    // 2. Swing the whole limb about its root onto the target (a target on the root itself
    // gives no direction: the limb keeps pointing where it points, folded as far as it goes).
    if (glm::length(target - a) < EPS) return;
    c = end.Position();
    Quaternion swing = FromTo(c - a, target - a);
    upper.SetRotation(glm::normalize(swing * upper.Rotation()));
}

void LookAt(Transform& bone, const Vector3& localForward, const Vector3& target, float weight, float clamp) {
    if (!(weight > 0)) return;
    Quaternion rot = bone.Rotation();
    Vector3 forward = rot * localForward;
    Vector3 toTarget = target - bone.Position();
    if (glm::length(toTarget) < EPS) return;
    Quaternion full = FromTo(forward, toTarget);
    float angle = 2.0f * std::acos(std::clamp(std::abs(full.w), 0.0f, 1.0f));
    float limit = (1.0f - std::clamp(clamp, 0.0f, 1.0f)) * glm::pi<float>();
    // The limit applies before the weight: a 120 degree turn with clamp 0.5 and weight 0.5 gives
    // min(120, 90) x 0.5 = 45 degrees.
    float allowed = std::min(angle, limit) * std::clamp(weight, 0.0f, 1.0f);
    if (angle < EPS || allowed <= 0) return;
    Vector3 axis = glm::axis(full);
    bone.SetRotation(glm::normalize(glm::angleAxis(allowed, axis) * rot));
}

}  // namespace hearth::IK
