#include "toolbox/physics/TrajectorySimulation.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/LineRenderer.h"

namespace chimney {

using namespace hearth;

namespace {

bool FiniteProbe(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The launch velocity a force of `force` along `forward` gives a body of `mass` in `mode`.
Vector3 LaunchVelocity(const Vector3& forward, float force, float mass, ForceMode mode, bool& refused) {
    const float dt = Time::FixedDeltaTime();
    const bool divides = mode == ForceMode::Impulse || mode == ForceMode::Force;
    if (!FiniteProbe(forward) || !std::isfinite(force) || (divides && (!(mass > 0) || !std::isfinite(mass)))) {
        refused = true;
        return Vector3(0);
    }
    const float length = glm::length(forward);
    const Vector3 f = length > 1e-12f ? forward / length : Vector3(0);
    switch (mode) {
        case ForceMode::Impulse: return f * force / mass;
        case ForceMode::Force: return f * force / mass * dt;
        case ForceMode::VelocityChange: return f * force;
        case ForceMode::Acceleration: return f * force * dt;
    }
    return Vector3(0);
}

}  // namespace

Event<Collider*>& TrajectorySimulation::OnHitColliderChanged() {
    static Event<Collider*> event;
    return event;
}

void TrajectorySimulation::OnCreated() {
    EnsureLine();
    _segments.reserve(static_cast<size_t>(std::max(_segmentCount, 1)));
}

LineRenderer* TrajectorySimulation::EnsureLine() {
    if (!_lineRenderer.Get()) {
        LineRenderer* line = GetComponent<LineRenderer>();
        if (!line && GetSceneObject()) line = GetSceneObject()->AddComponent<LineRenderer>();
        _lineRenderer = line;
    }
    return _lineRenderer.Get();
}

void TrajectorySimulation::SetHitCollider(Collider* collider) {
    if (_hitCollider.Get() == collider) return;
    _hitCollider = collider;
    OnHitColliderChanged().Raise(collider);
}

void TrajectorySimulation::Simulate(const Vector3& position, const Vector3& forward, float force, float mass,
                                    ForceMode forceMode) {
    _segments.clear();
    bool refused = !FiniteProbe(position);
    const Vector3 start = refused ? Vector3(0) : position;
    _segments.push_back(start);
    Vector3 v = LaunchVelocity(forward, force, mass, forceMode, refused);
    if (refused) {
        if (!_warned) Log::Warning("TrajectorySimulation on '" + GetSceneObject()->GetName() +
                                   "': a launch that is not a number (or of no mass) shows no trajectory");
        _warned = true;
        v = Vector3(0);
    }
    const Vector3 gravity = Physics::Gravity();
    const float scale = _segmentScale;
    Collider* first = nullptr;
    // Each segment lasts h = scale / speed seconds and ends where the flight is after h: the
    // points lie on the true parabola whatever the segment length. Its chord is probed.
    for (int i = 1; i < _segmentCount && !refused; ++i) {
        const Vector3 p = _segments.back();
        const float speed = glm::length(v);
        const float h = speed > 0 ? scale / speed : 0.0f;
        const Vector3 next = p + h * v + 0.5f * h * h * gravity;
        const Vector3 chord = next - p;
        const float length = glm::length(chord);
        const Vector3 d = length > 0.00001f ? chord / length : Vector3(0);
        const bool hit = length > 0.00001f &&
                         (_type == EType::Sphere ? Physics::SphereCast(p, _radius, d, &_hit, length, _layerMask)
                                                 : Physics::Raycast(p, d, &_hit, length, _layerMask));
        if (!hit) {
            _segments.push_back(next);
            v += h * gravity;
            continue;
        }
        if (!first) first = _hit.collider;
        _segments.push_back(p + d * _hit.distance);
        if (!_allowBouncing) break;
        // The velocity where the surface was met, mirrored on it.
        v += gravity * (h * _hit.distance / length);
        v -= 2 * glm::dot(v, _hit.normal) * _hit.normal;
    }
    SetHitCollider(first);
    if (LineRenderer* line = EnsureLine()) {
        line->SetPositions(_segments.data(), _segments.size());
        line->SetEnabled(true);
    }
}

void TrajectorySimulation::ResetAll() {
    if (LineRenderer* line = _lineRenderer.Get()) line->SetEnabled(false);
    _hitCollider = nullptr;
    _segments.clear();
}

}  // namespace chimney
