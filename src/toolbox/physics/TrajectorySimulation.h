#pragma once
// A trajectory preview that stops at obstacles or bounces off them: Simulate() flies a
// launch of the given force and mass in segments of about `segmentScale` units each (points on
// the true parabola), probing each segment's chord with a ray or a swept sphere (a bounce
// mirrors the velocity on the surface met), and shows the points on the LineRenderer of its
// object (one is added when there is none). The first obstacle met is HitCollider;
// OnHitColliderChanged is raised whenever it becomes a different one.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"

namespace chimney {

class TrajectorySimulation final : public hearth::Component {
    HEARTH_COMPONENT(TrajectorySimulation)

public:
    enum class EType : uint8_t { Point = 0, Sphere = 1 };

    // Raised with the new first obstacle (nullptr: none) when it changes.
    static hearth::Event<hearth::Collider*>& OnHitColliderChanged();

    int SegmentCount() const { return _segmentCount; }
    void SetSegmentCount(int count) { _segmentCount = count; }
    float SegmentScale() const { return _segmentScale; }
    void SetSegmentScale(float scale) { _segmentScale = scale; }
    EType Type() const { return _type; }
    void SetType(EType type) { _type = type; }
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }
    bool AllowBouncing() const { return _allowBouncing; }
    void SetAllowBouncing(bool allow) { _allowBouncing = allow; }
    uint32_t LayerMask() const { return _layerMask; }
    void SetLayerMask(uint32_t mask) { _layerMask = mask; }

    hearth::Collider* HitCollider() const { return _hitCollider.Get(); }
    void SetHitCollider(hearth::Collider* collider);
    const hearth::RaycastHit& LastHit() const { return _hit; }
    const std::vector<hearth::Vector3>& Segments() const { return _segments; }
    // The polyline it draws (the one on its object, added when there is none).
    hearth::LineRenderer* Line() { return EnsureLine(); }

    // A launch from `position` along `forward` (normalised here) with `force` in `forceMode`
    // for a body of `mass`. Input that is not finite, or a mass that is not positive where the
    // mode divides by it, launches nothing: the preview is the start point alone.
    void Simulate(const hearth::Vector3& position, const hearth::Vector3& forward, float force, float mass,
                  hearth::ForceMode forceMode);
    // Hides the polyline, forgets the obstacle (raising nothing) and empties the points.
    void ResetAll();

    void DeclareFields(hearth::FieldList& f) override {
        f("_segmentCount", _segmentCount)("_segmentScale", _segmentScale)("_type", _type)("_radius", _radius)(
            "_allowBouncing", _allowBouncing)("_layerMask", _layerMask);
    }

protected:
    void OnCreated() override;

private:
    hearth::LineRenderer* EnsureLine();
    int _segmentCount = 20;
    float _segmentScale = 1;
    EType _type = EType::Point;
    float _radius = 1;
    bool _allowBouncing = false;
    uint32_t _layerMask = 1;
    hearth::Ref<hearth::LineRenderer> _lineRenderer;
    hearth::RaycastHit _hit;
    hearth::Ref<hearth::Collider> _hitCollider;
    std::vector<hearth::Vector3> _segments;
    bool _warned = false;
};

}  // namespace chimney
