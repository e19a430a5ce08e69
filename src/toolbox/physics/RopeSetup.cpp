#include "toolbox/physics/RopeSetup.h"

#include <cmath>
#include <vector>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"

namespace chimney {

using namespace hearth;

std::string RopeLinkName(const std::string& prefix, int index) {
    return index < 10 ? prefix + "_0" + std::to_string(index) : prefix + "_" + std::to_string(index);
}

void DestroyChildrenNamed(Transform* parent, const std::string& prefix) {
    if (!parent) return;
    std::vector<SceneObject*> doomed;
    for (Transform* child : parent->Children())
        if (child->GetSceneObject()->GetName().starts_with(prefix)) doomed.push_back(child->GetSceneObject());
    for (SceneObject* o : doomed) DestroyImmediate(o);
}

int RopeLinksToBuild(const std::string& who, int count, float radius) {
    if (count <= 0) return 0;
    if (!(radius > 0) || !std::isfinite(radius)) {
        Log::Error(Format("{0}: a link radius of {1} builds no rope (it must be above 0)", who, radius));
        return 0;
    }
    if (count > RopeSetup::MAX_LINKS) {
        Log::Error(Format("{0}: {1} links are more than the {2} a rope may have; building {2}", who, count,
                          RopeSetup::MAX_LINKS));
        return RopeSetup::MAX_LINKS;
    }
    return count;
}

SceneObject* CreateRopeLink(Transform* rope, const std::string& prefix, int index, float radius) {
    SceneObject* link = SceneObject::Create(RopeLinkName(prefix, index));
    Transform* t = link->GetTransform();
    t->SetParent(rope, false);
    t->SetLocalPosition(Vector3(0, -static_cast<float>(index) * 2 * radius, 0));
    t->SetLocalRotation(Quaternion(1, 0, 0, 0));
    t->SetLocalScale(Vector3(1));
    return link;
}

void RopeSetup::Apply() {
    Transform* self = GetTransform();
    if (!self) return;
    DestroyChildrenNamed(self, _namePrefix);
    const int count = RopeLinksToBuild("RopeSetup '" + GetSceneObject()->GetName() + "'", _count, _radius);
    Rigidbody* previous = _anchor.Get();
    for (int i = 0; i < count; ++i) {
        SceneObject* link = CreateRopeLink(self, _namePrefix, i, _radius);
        auto* body = link->AddComponent<Rigidbody>();
        body->SetMass(_mass);
        link->AddComponent<SphereCollider>()->SetRadius(_radius);
        auto* hinge = link->AddComponent<HingeJoint>();
        hinge->SetAxis(Vector3(0, 0, 1));
        hinge->SetAutoConfigureConnectedAnchor(true);
        hinge->SetEnablePreprocessing(false);
        hinge->SetConnectedBody(previous);
        auto* spring = link->AddComponent<SpringJoint>();
        spring->SetAutoConfigureConnectedAnchor(true);
        spring->SetSpring(_spring);
        spring->SetDamper(_damper);
        spring->SetTolerance(_tolerance);
        spring->SetEnablePreprocessing(false);
        spring->SetConnectedBody(previous);
        previous = body;
    }
}

}  // namespace chimney
