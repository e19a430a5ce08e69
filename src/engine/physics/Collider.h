#pragma once
// Colliders: the shapes of the 3D physics. A collider with a Rigidbody on its object or an
// ancestor belongs to that body (several colliders on an object and its children form one
// compound body); one without is static. Shape sizes follow the transform's scale.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/Bounds.h"

namespace hearth {

class Rigidbody;
class PhysicsWorld;

class Collider : public Component {
public:
    bool IsTrigger() const { return _isTrigger; }
    void SetTrigger(bool trigger);
    // Centre of the shape in the object's local space.
    const Vector3& Center() const { return _center; }
    void SetCenter(const Vector3& center);
    // Friction 0..1 (0.6 by default) and bounciness 0..1 (0 by default).
    float Friction() const { return _friction; }
    void SetFriction(float friction);
    float Bounciness() const { return _bounciness; }
    void SetBounciness(float bounciness);

    // The body this collider belongs to, or nullptr for a static collider.
    Rigidbody* AttachedRigidbody() const;
    // The world box around the shape at its current placement.
    Bounds GetBounds() const;
    Vector3 ClosestPoint(const Vector3& point) const;

    void DeclareFields(FieldList& f) override {
        f("_isTrigger", _isTrigger)("_center", _center)("_friction", _friction)("_bounciness", _bounciness);
    }

    enum class Kind : uint8_t { Box, Sphere, Capsule, Mesh, HeightField };
    virtual Kind GetKind() const = 0;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnTransformParentChanged() override;
    // A shape setting changed: the simulation rebuilds the shape.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    bool _isTrigger = false;
    Vector3 _center{0};
    float _friction = 0.6f;
    float _bounciness = 0;
    int _slot = -1;  // the physics world's record
};

class BoxCollider final : public Collider {
    HEARTH_COMPONENT(BoxCollider)

public:
    const Vector3& Size() const { return _size; }
    void SetSize(const Vector3& size);
    Kind GetKind() const override { return Kind::Box; }
    void DeclareFields(FieldList& f) override {
        Collider::DeclareFields(f);
        f("_size", _size);
    }

private:
    Vector3 _size{1, 1, 1};
};

class SphereCollider final : public Collider {
    HEARTH_COMPONENT(SphereCollider)

public:
    float Radius() const { return _radius; }
    void SetRadius(float radius);
    Kind GetKind() const override { return Kind::Sphere; }
    void DeclareFields(FieldList& f) override {
        Collider::DeclareFields(f);
        f("_radius", _radius);
    }

private:
    float _radius = 0.5f;
};

class CapsuleCollider final : public Collider {
    HEARTH_COMPONENT(CapsuleCollider)

public:
    float Radius() const { return _radius; }
    void SetRadius(float radius);
    // The whole length, end caps included (at least twice the radius).
    float Height() const { return _height; }
    void SetHeight(float height);
    // The axis: 0 = x, 1 = y (the default), 2 = z.
    int Direction() const { return _direction; }
    void SetDirection(int axis);
    Kind GetKind() const override { return Kind::Capsule; }
    void DeclareFields(FieldList& f) override {
        Collider::DeclareFields(f);
        f("_radius", _radius)("_height", _height)("_direction", _direction);
    }

private:
    float _radius = 0.5f;
    float _height = 2;
    int _direction = 1;
};

// Triangles for a mesh collider, in the object's local space; shared between copies.
struct CollisionMesh {
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};

// A convex mesh collider is the convex hull of its vertices and may move with a body; a
// concave one is the triangle surface itself and serves static (or kinematic) geometry.
class MeshCollider final : public Collider {
    HEARTH_COMPONENT(MeshCollider)

public:
    const std::shared_ptr<const CollisionMesh>& Mesh() const { return _mesh; }
    void SetMesh(std::shared_ptr<const CollisionMesh> mesh);
    bool Convex() const { return _convex; }
    void SetConvex(bool convex);
    Kind GetKind() const override { return Kind::Mesh; }
    void DeclareFields(FieldList& f) override {
        Collider::DeclareFields(f);
        f("_mesh", _mesh)("_convex", _convex);
    }

private:
    std::shared_ptr<const CollisionMesh> _mesh;
    bool _convex = false;
};

// A grid of heights for a height-field collider: `width` samples along x by `depth` along z,
// `spacing` apart, in world units before the object's scale; row-major by z (heights[z * width
// + x]), each between 0 and `maxHeight`.
struct HeightField {
    int width = 0, depth = 0;
    Vector2 spacing{1, 1};
    float maxHeight = 1;
    std::vector<float> heights;
};

// A static surface of heights whose first sample is at the object's origin and which spans
// +x and +z (a terrain's collider). The centre is kept in the middle of the field (Bullet's
// height field is centred on its bounds): setting another one has no effect once a field is
// set. A field with fewer than 2×2 samples, or fewer heights than samples, is left out with an
// error.
class HeightFieldCollider : public Collider {
    HEARTH_COMPONENT(HeightFieldCollider)

public:
    const std::shared_ptr<const HeightField>& Field() const { return _field; }
    void SetField(std::shared_ptr<const HeightField> field);
    Kind GetKind() const override { return Kind::HeightField; }
    // The height of the surface at a local (x, z), interpolated as the collision triangles are
    // (two per cell, split from (0, 0) to (1, 1)); 0 outside the field.
    float HeightAt(float x, float z) const;
    void DeclareFields(FieldList& f) override {
        Collider::DeclareFields(f);
        f("_field", _field);
    }

private:
    std::shared_ptr<const HeightField> _field;
};

}  // namespace hearth
