#pragma once
// What a 2D collision hook receives, seen from the object whose hook runs: the other party's
// collider and body, contact normals pointing from the other party towards this one.
#include <array>

#include "engine/Math.h"

namespace hearth {

class Collider2D;
class Rigidbody2D;
class SceneObject;

struct ContactPoint2D {
    Vector2 point{0};
    Vector2 normal{0};
    float separation = 0;
};

class Collision2D {
public:
    static constexpr int MAX_CONTACTS = 2;
    Collider2D* collider = nullptr;    // the other collider
    Collider2D* otherCollider = nullptr;  // this object's collider
    Rigidbody2D* rigidbody = nullptr;  // the other body (nullptr when static)
    Vector2 relativeVelocity{0};       // the other's velocity minus this one's
    std::array<ContactPoint2D, MAX_CONTACTS> contacts{};
    int contactCount = 0;
    SceneObject* GetSceneObject() const;
};

}  // namespace hearth
