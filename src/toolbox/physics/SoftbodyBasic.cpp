#include "toolbox/physics/SoftbodyBasic.h"

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "toolbox/physics/RopeSetup.h"

namespace chimney {

using namespace hearth;

namespace {

bool FinitePoint(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

SceneObject* Child(Transform* parent, const std::string& name, const Vector3& at) {
    SceneObject* o = SceneObject::Create(name);
    Transform* t = o->GetTransform();
    t->SetParent(parent, false);
    t->SetLocalPosition(at);
    t->SetLocalRotation(Quaternion(1, 0, 0, 0));
    t->SetLocalScale(Vector3(1));
    return o;
}

}  // namespace

void SoftbodyBasic::OnCreated() {
    SceneObject* self = GetSceneObject();
    MeshFilter* filter = GetComponent<MeshFilter>();
    _mesh = filter ? filter->GetMesh() : nullptr;
    if (!_mesh || _mesh->VertexCount() == 0) {
        Log::Warning(Format("SoftbodyBasic on '{0}': no mesh vertices to make a jelly of", self->GetName()));
        return;
    }
    _mesh->MarkDynamic();  // rewritten every step: updated in place on the GPU
    _vertices = _mesh->Vertices();

    // The distinct positions, in the order first seen.
    std::vector<Vector3> distinct;
    std::map<std::tuple<float, float, float>, size_t> seen;  // finite keys only: a strict order
    size_t broken = 0;
    for (const Vector3& v : _vertices) {
        if (!FinitePoint(v)) {
            ++broken;
            continue;
        }
        if (seen.emplace(std::tuple{v.x, v.y, v.z}, distinct.size()).second) distinct.push_back(v);
    }
    if (broken > 0)
        Log::Warning(Format("SoftbodyBasic on '{0}': {1} vertices are not finite; they stay where they are",
                            self->GetName(), broken));
    if (distinct.size() > static_cast<size_t>(MAX_BODIES)) {
        Log::Warning(Format("SoftbodyBasic on '{0}': {1} distinct vertex positions are more than {2} bodies; the "
                            "vertices follow the nearest of {2} spread over them",
                            self->GetName(), distinct.size(), MAX_BODIES));
        std::vector<Vector3> spread;
        spread.reserve(MAX_BODIES);
        for (int i = 0; i < MAX_BODIES; ++i) spread.push_back(distinct[static_cast<size_t>(i) * distinct.size() / MAX_BODIES]);
        distinct.swap(spread);
    }
    if (distinct.empty()) return;

    SceneObject* center = Child(GetTransform(), "Center", Vector3(0));
    auto* centerBody = center->AddComponent<Rigidbody>();
    centerBody->SetMass(_mass);
    _center = centerBody;
    _dictionary.reserve(distinct.size());
    for (size_t n = 0; n < distinct.size(); ++n) {
        SceneObject* o = Child(GetTransform(), RopeLinkName("Joint", static_cast<int>(n)), distinct[n]);
        o->AddComponent<Rigidbody>()->SetMass(_mass);
        o->AddComponent<SphereCollider>()->SetRadius(_radius);
        auto* spring = o->AddComponent<SpringJoint>();
        spring->SetSpring(_spring);
        spring->SetDamper(_damper);
        spring->SetTolerance(_tolerance);
        spring->SetEnablePreprocessing(false);
        spring->SetConnectedBody(centerBody);
        _dictionary.push_back(Entry{spring, o->GetTransform(), {}});
    }
    // Each vertex goes with the body nearest to it (the first of equally near ones).
    for (size_t i = 0; i < _vertices.size(); ++i) {
        const Vector3& v = _vertices[i];
        if (!FinitePoint(v)) continue;
        size_t best = 0;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (size_t n = 0; n < distinct.size(); ++n) {
            const Vector3 d = distinct[n] - v;
            const float d2 = glm::dot(d, d);
            if (d2 < bestDistance) {
                bestDistance = d2;
                best = n;
            }
        }
        _dictionary[best].vertices.push_back(static_cast<uint32_t>(i));
    }
}

void SoftbodyBasic::UpdateMesh() {
    if (!_mesh || _dictionary.empty()) return;
    for (const Entry& e : _dictionary) {
        const Transform* t = e.transform.Get();
        if (!t) continue;  // a body taken away: its vertices keep their last place
        const Vector3 p = t->LocalPosition();
        for (uint32_t i : e.vertices) _vertices[i] = p;
    }
    _mesh->SetVertices(_vertices.data(), _vertices.size());
    // The shading follows the shape: area-weighted normals per vertex (split vertices keep
    // their hard edges), into storage kept from step to step.
    _normals.assign(_vertices.size(), Vector3(0));
    for (int sub = 0; sub < _mesh->SubMeshCount(); ++sub) {
        if (_mesh->Topology(sub) != MeshTopology::Triangles) continue;
        const std::vector<uint32_t>& idx = _mesh->GetTriangles(sub);
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
            const Vector3 n = glm::cross(_vertices[b] - _vertices[a], _vertices[c] - _vertices[a]);
            _normals[a] += n;
            _normals[b] += n;
            _normals[c] += n;
        }
    }
    for (Vector3& n : _normals) {
        const float length = glm::length(n);
        n = length > 1e-12f && std::isfinite(length) ? n / length : Vector3(0, 1, 0);
    }
    _mesh->SetNormals(_normals.data(), _normals.size());
}

void SoftbodySetup::Apply() {
    SceneObject* self = GetSceneObject();
    std::vector<SpringJoint*> old = self->GetComponentsInChildren<SpringJoint>(true);
    for (auto it = old.rbegin(); it != old.rend(); ++it) DestroyImmediate(*it);
    std::vector<SceneObject*> children;
    for (Transform* child : GetTransform()->Children())
        if (child->GetSceneObject()->GetName().starts_with(_namePrefix)) children.push_back(child->GetSceneObject());
    for (SceneObject* a : children)
        for (SceneObject* b : children) {
            if (a == b) continue;
            Rigidbody* body = b->GetComponent<Rigidbody>();
            if (!body) body = b->AddComponent<Rigidbody>();
            auto* spring = a->AddComponent<SpringJoint>();
            spring->SetAutoConfigureConnectedAnchor(true);
            spring->SetSpring(_spring);
            spring->SetDamper(_damper);
            spring->SetTolerance(_tolerance);
            spring->SetEnablePreprocessing(false);
            spring->SetConnectedBody(body);
        }
}

}  // namespace chimney
