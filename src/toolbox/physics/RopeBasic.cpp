#include "toolbox/physics/RopeBasic.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace chimney::detail {

using namespace hearth;

namespace {

// The settings of `from` on `to` (the placeholder takes the first link's).
void CopyBodySettings(const Rigidbody& from, Rigidbody& to) {
    to.SetMass(from.Mass());
    to.SetDrag(from.Drag());
    to.SetAngularDrag(from.AngularDrag());
    to.SetUseGravity(from.UseGravity());
    to.SetKinematic(from.IsKinematic());
    to.SetConstraints(from.Constraints());
}

void CopyBodySettings(const Rigidbody2D& from, Rigidbody2D& to) {
    to.SetBodyType(from.BodyType());
    to.SetUseAutoMass(false);
    to.SetMass(from.Mass());
    to.SetGravityScale(from.GravityScale());
    to.SetDrag(from.Drag());
    to.SetAngularDrag(from.AngularDrag());
    to.SetFreezeRotation(from.FreezeRotation());
}

void StopBody(Rigidbody& body) {
    body.SetVelocity(Vector3(0));
    body.SetAngularVelocity(Vector3(0));
}

void StopBody(Rigidbody2D& body) {
    body.SetVelocity(Vector2(0));
    body.SetAngularVelocity(0);
}

template <typename T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

}  // namespace

template <typename K>
Transform* RopeBasicCore<K>::LinkTransform(int i) const {
    return At(_childs, i);
}
template <typename K>
typename K::Body* RopeBasicCore<K>::LinkBody(int i) const {
    return At(_rigidbodies, i);
}
template <typename K>
typename K::Hinge* RopeBasicCore<K>::LinkHinge(int i) const {
    return At(_hingeJoints, i);
}
template <typename K>
typename K::Spring* RopeBasicCore<K>::LinkSpring(int i) const {
    return At(_springJoints, i);
}

template <typename K>
void RopeBasicCore<K>::OnCreated() {
    for (Transform* child : GetTransform()->Children()) {
        SceneObject* o = child->GetSceneObject();
        if (!o->GetName().starts_with(_namePrefix)) continue;
        _childs.emplace_back(child);
        _rigidbodies.emplace_back(o->GetComponent<Body>());
        _hingeJoints.emplace_back(o->GetComponent<Hinge>());
        _springJoints.emplace_back(o->GetComponent<Spring>());
        _defaultPosition.push_back(child->LocalPosition());
        _defaultEulerAngles.push_back(child->LocalEulerAngles());
    }
    if (Hinge* first = FirstHingeJoint()) _defaultAnchor = first->ConnectedBody();
    _anchor = _defaultAnchor.Get();
    _anchored = _anchor.Get() != nullptr;
    // The free anchor: off until the rope falls free.
    SceneObject* holder = SceneObject::Create(K::PLACEHOLDER);
    holder->SetActive(false);
    holder->GetTransform()->SetPosition(GetTransform()->Position());
    auto* body = holder->AddComponent<Body>();
    if (Body* first = FirstBody()) CopyBodySettings(*first, *body);
    _placeHolderBody = body;
}

template <typename K>
void RopeBasicCore<K>::OnDestroyed() {
    if (Body* holder = _placeHolderBody.Get()) Destroy(holder->GetSceneObject());
}

template <typename K>
void RopeBasicCore<K>::ConnectAnchor(Body* anchor) {
    _anchor = anchor;
    _anchored = anchor != nullptr;
    Body* holder = _placeHolderBody.Get();
    Body* to = anchor;
    if (holder) {
        SceneObject* o = holder->GetSceneObject();
        if (anchor) {
            o->SetActive(false);
        } else {
            o->GetTransform()->SetPosition(GetTransform()->Position());
            o->GetTransform()->SetRotation(GetTransform()->Rotation());
            o->SetActive(true);
            StopBody(*holder);
            to = holder;
        }
    }
    if (Hinge* hinge = FirstHingeJoint()) hinge->SetConnectedBody(to);
    if (Spring* spring = FirstSpringJoint()) spring->SetConnectedBody(to);
}

template <typename K>
void RopeBasicCore<K>::ResetAll() {
    for (size_t i = 0; i < _childs.size(); ++i) {
        Transform* t = _childs[i].Get();
        if (!t) continue;
        t->SetLocalPosition(_defaultPosition[i]);
        t->SetLocalEulerAngles(_defaultEulerAngles[i]);
        if (Body* body = _rigidbodies[i].Get()) StopBody(*body);
    }
    ConnectAnchor(_defaultAnchor.Get());
}

template <typename K>
void RopeBasicCore<K>::OnFixedUpdate() {
    // The anchor was destroyed under the rope: fall free rather than hang from the air.
    if (_anchored && !_anchor.Get()) ConnectAnchor(nullptr);
}

template class RopeBasicCore<Rope3D>;
template class RopeBasicCore<Rope2D>;

}  // namespace chimney::detail
