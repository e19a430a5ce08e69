#include "toolbox/physics/ObjectFractured.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace chimney {

using namespace hearth;

void ObjectFractured::OnCreated() {
    for (Rigidbody* body : GetSceneObject()->GetComponentsInChildren<Rigidbody>(true)) {
        _rigidbodies.emplace_back(body);
        _positions.push_back(body->GetTransform()->LocalPosition());
        _eulerAngles.push_back(body->GetTransform()->LocalEulerAngles());
        _kinematic.push_back(body->IsKinematic());
    }
}

Rigidbody* ObjectFractured::Piece(int i) const {
    return i >= 0 && i < PieceCount() ? _rigidbodies[static_cast<size_t>(i)].Get() : nullptr;
}

void ObjectFractured::Init() { Init(GetTransform()->Position() + _relativePosition); }

void ObjectFractured::Init(const Vector3& explosionPosition) {
    const Vector3& p = explosionPosition;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        Log::Warning("ObjectFractured on '" + GetSceneObject()->GetName() + "': an explosion at a point that is not a number is ignored");
        return;
    }
    _explosionAt = explosionPosition;
    _stepsToBlast = 2;
}

void ObjectFractured::OnFixedUpdate() {
    if (_stepsToBlast <= 0 || --_stepsToBlast > 0) return;
    for (const auto& ref : _rigidbodies) {
        Rigidbody* body = ref.Get();
        if (!body) continue;
        body->SetKinematic(false);
        body->WakeUp();
        body->AddExplosionForce(_force, _explosionAt, _radius, _upwardsModifier, _forceMode);
    }
}

void ObjectFractured::ResetAll() {
    _stepsToBlast = 0;
    for (size_t i = 0; i < _rigidbodies.size(); ++i) {
        Rigidbody* body = _rigidbodies[i].Get();
        if (!body) continue;  // a piece destroyed since: nothing to put back
        if (!body->IsKinematic()) {
            body->SetVelocity(Vector3(0));
            body->SetAngularVelocity(Vector3(0));
        }
        Transform* t = body->GetTransform();
        t->SetLocalPosition(_positions[i]);
        t->SetLocalEulerAngles(_eulerAngles[i]);
        body->SetKinematic(_kinematic[i]);
    }
}

}  // namespace chimney
