#pragma once
// What a collision hook receives. Seen from the object whose hook runs: `collider` and
// `rigidbody` are the other party's, contact normals point from the other party towards
// this one.
#include <array>

#include "engine/Math.h"

namespace hearth {

class Collider;
class Rigidbody;
class SceneObject;

struct ContactPoint {
    Vector3 point{0};
    Vector3 normal{0};
    float separation = 0;  // negative while the two overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

class Collision {
public:
    static constexpr int MAX_CONTACTS = 4;

    Collider* collider = nullptr;     // the other collider
    Rigidbody* rigidbody = nullptr;   // the other body (nullptr for a static collider)
    Vector3 relativeVelocity{0};      // the other's velocity minus this one's, at the contact
    Vector3 impulse{0};               // the total impulse that resolved the contact this step
    std::array<ContactPoint, MAX_CONTACTS> contacts{};
    int contactCount = 0;

    const ContactPoint& GetContact(int index) const { return contacts[static_cast<size_t>(index)]; }
    SceneObject* GetSceneObject() const;
};

}  // namespace hearth
