#pragma once
// Polylines that follow the scene.
//
// AutoLineRenderer: the LineRenderer on its object runs through its nodes' local positions,
// copied after every frame's updates (a rope drawn through its links). A destroyed node keeps
// the point it had last.
//
// AutoLineRendererRaycast: a two-point line from the object along its forward axis to the
// first thing a ray meets within maxDistance (or to maxDistance ahead), in the object's space.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"

namespace chimney {

class AutoLineRenderer final : public hearth::Behaviour {
    HEARTH_COMPONENT(AutoLineRenderer)

public:
    const std::vector<hearth::Ref<hearth::SceneObject>>& Nodes() const { return _nodes; }
    void SetNodes(std::vector<hearth::Ref<hearth::SceneObject>> nodes);
    // The object's direct children, in order, become the nodes.
    void GetChilds();
    const std::vector<hearth::Vector3>& Positions() const { return _positions; }
    // The polyline it draws (the one on its object, added when there is none).
    hearth::LineRenderer* Line();

    void DeclareFields(hearth::FieldList& f) override { f("_nodes", _nodes); }

protected:
    void OnCreated() override;
    void OnLateUpdate() override;

private:
    void Resize();
    std::vector<hearth::Ref<hearth::SceneObject>> _nodes;
    hearth::Ref<hearth::LineRenderer> _lineRenderer;
    int _count = 0;
    std::vector<hearth::Vector3> _positions;
};

class AutoLineRendererRaycast final : public hearth::Behaviour {
    HEARTH_COMPONENT(AutoLineRendererRaycast)

public:
    uint32_t LayerMask() const { return _layerMask; }
    void SetLayerMask(uint32_t mask) { _layerMask = mask; }
    float MaxDistance() const { return _maxDistance; }
    // Also moves the default end point to (0, 0, distance).
    void SetMaxDistance(float distance);
    bool IsHit = false;
    const hearth::RaycastHit& Hit() const { return _hit; }
    const hearth::Vector3* Positions() const { return _positions; }
    hearth::LineRenderer* Line();
    // Casts now (it also casts every frame).
    void Refresh();

    void DeclareFields(hearth::FieldList& f) override { f("_layerMask", _layerMask)("_maxDistance", _maxDistance); }

protected:
    void OnCreated() override;
    void OnUpdate() override { Refresh(); }

private:
    uint32_t _layerMask = 1;
    float _maxDistance = 100;
    hearth::Ref<hearth::LineRenderer> _lineRenderer;
    hearth::Vector3 _positions[2]{hearth::Vector3(0), hearth::Vector3(0)};
    hearth::Vector3 _defaultDestination{0, 0, 100};
    hearth::RaycastHit _hit;
};

}  // namespace chimney
