#include "toolbox/physics/AutoLineRenderer.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/render/LineRenderer.h"

namespace chimney {

using namespace hearth;

namespace {

// The polyline on the object (one in the object's space is added when there is none).
LineRenderer* LineOn(Ref<LineRenderer>& cached, SceneObject* o) {
    if (!cached.Get() && o) {
        LineRenderer* line = o->GetComponent<LineRenderer>();
        if (!line) line = o->AddComponent<LineRenderer>();
        line->SetUseWorldSpace(false);
        cached = line;
    }
    return cached.Get();
}

}  // namespace

LineRenderer* AutoLineRenderer::Line() { return LineOn(_lineRenderer, GetSceneObject()); }
LineRenderer* AutoLineRendererRaycast::Line() { return LineOn(_lineRenderer, GetSceneObject()); }

void AutoLineRenderer::OnCreated() { Resize(); }

void AutoLineRenderer::SetNodes(std::vector<Ref<SceneObject>> nodes) {
    _nodes = std::move(nodes);
    Resize();
}

void AutoLineRenderer::GetChilds() {
    _nodes.clear();
    for (Transform* child : GetTransform()->Children()) _nodes.emplace_back(child->GetSceneObject());
    Resize();
}

void AutoLineRenderer::Resize() {
    _count = static_cast<int>(_nodes.size());
    _positions.resize(_nodes.size(), Vector3(0));
    if (LineRenderer* line = Line()) line->SetPositionCount(_count);
}

void AutoLineRenderer::OnLateUpdate() {
    LineRenderer* line = Line();
    if (!line) return;
    for (size_t i = 0; i < _nodes.size(); ++i)
        if (SceneObject* node = _nodes[i].Get()) _positions[i] = node->GetTransform()->LocalPosition();
    line->SetPositions(_positions.data(), _positions.size());
}

void AutoLineRendererRaycast::OnCreated() {
    _defaultDestination = Vector3(0, 0, _maxDistance);
    _positions[0] = Vector3(0);
    _positions[1] = _defaultDestination;
    if (LineRenderer* line = Line()) line->SetPositions(_positions, 2);
}

void AutoLineRendererRaycast::SetMaxDistance(float distance) {
    _maxDistance = std::isfinite(distance) && distance > 0 ? distance : 0.0f;
    _defaultDestination = Vector3(0, 0, _maxDistance);
}

void AutoLineRendererRaycast::Refresh() {
    Transform* t = GetTransform();
    IsHit = Physics::Raycast(t->Position(), t->Forward(), &_hit, _maxDistance, _layerMask);
    _positions[1] = IsHit ? t->InverseTransformPoint(_hit.point) : _defaultDestination;
    if (LineRenderer* line = Line()) line->SetPositions(_positions, 2);
}

}  // namespace chimney
