#include "toolbox/physics/RopeSetup2D.h"

#include <cmath>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "toolbox/physics/RopeSetup.h"

namespace chimney {

using namespace hearth;

void RopeSetup2D::Apply() {
    Transform* self = GetTransform();
    if (!self) return;
    DestroyChildrenNamed(self, _namePrefix);
    const int count = RopeLinksToBuild("RopeSetup2D '" + GetSceneObject()->GetName() + "'", _count, _radius);
    Rigidbody2D* previous = _anchor.Get();
    for (int i = 0; i < count; ++i) {
        SceneObject* link = CreateRopeLink(self, _namePrefix, i, _radius);
        auto* body = link->AddComponent<Rigidbody2D>();
        body->SetUseAutoMass(true);
        link->AddComponent<CircleCollider2D>()->SetRadius(_radius);
        auto* hinge = link->AddComponent<HingeJoint2D>();
        hinge->SetAutoConfigureConnectedAnchor(true);
        hinge->SetConnectedBody(previous);
        auto* spring = link->AddComponent<SpringJoint2D>();
        spring->SetAutoConfigureConnectedAnchor(true);
        spring->autoConfigureDistance = true;
        spring->dampingRatio = _dampingRatio;
        spring->frequency = _frequency;
        spring->SetConnectedBody(previous);
        previous = body;
    }
}

}  // namespace chimney
