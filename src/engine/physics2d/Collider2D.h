#pragma once
// 2D colliders in the object's x-y plane. One with a Rigidbody2D on its object or an ancestor
// belongs to that body; one without is static. Sizes follow the transform's x and y scale.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace hearth {

class Rigidbody2D;
class Physics2DWorld;

class Collider2D : public Component {
public:
    bool IsTrigger() const { return _isTrigger; }
    void SetTrigger(bool trigger);
    const Vector2& Offset() const { return _offset; }
    void SetOffset(const Vector2& offset);
    float Friction() const { return _friction; }  // 0.4 by default
    void SetFriction(float friction);
    float Bounciness() const { return _bounciness; }  // 0 by default
    void SetBounciness(float bounciness);
    // Mass per unit of area for a body that takes its mass from its colliders.
    float Density() const { return _density; }
    void SetDensity(float density);

    Rigidbody2D* AttachedRigidbody() const;
    bool OverlapPoint(const Vector2& point) const;

    void DeclareFields(FieldList& f) override {
        f("_isTrigger", _isTrigger)("_offset", _offset)("_friction", _friction)("_bounciness", _bounciness)("_density",
                                                                                                        _density);
    }

    enum class Kind : uint8_t { Box, Circle, Polygon, Edge };
    virtual Kind GetKind() const = 0;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnTransformParentChanged() override;
    void ShapeChanged();

private:
    friend class Physics2DWorld;
    bool _isTrigger = false;
    Vector2 _offset{0};
    float _friction = 0.4f;
    float _bounciness = 0;
    float _density = 1;
    int _slot = -1;
};

class BoxCollider2D final : public Collider2D {
    HEARTH_COMPONENT(BoxCollider2D)

public:
    const Vector2& Size() const { return _size; }
    void SetSize(const Vector2& size);
    Kind GetKind() const override { return Kind::Box; }
    void DeclareFields(FieldList& f) override {
        Collider2D::DeclareFields(f);
        f("_size", _size);
    }

private:
    Vector2 _size{1, 1};
};

class CircleCollider2D final : public Collider2D {
    HEARTH_COMPONENT(CircleCollider2D)

public:
    float Radius() const { return _radius; }
    void SetRadius(float radius);
    Kind GetKind() const override { return Kind::Circle; }
    void DeclareFields(FieldList& f) override {
        Collider2D::DeclareFields(f);
        f("_radius", _radius);
    }

private:
    float _radius = 0.5f;
};

// A closed outline; a concave one (or one of more than eight corners) is cut into triangles.
class PolygonCollider2D final : public Collider2D {
    HEARTH_COMPONENT(PolygonCollider2D)

public:
    const std::vector<Vector2>& Points() const { return _points; }
    void SetPoints(std::vector<Vector2> points);
    Kind GetKind() const override { return Kind::Polygon; }
    void DeclareFields(FieldList& f) override {
        Collider2D::DeclareFields(f);
        f("_points", _points);
    }

private:
    std::vector<Vector2> _points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

// An open line through its points (ground profiles); it has no inside.
class EdgeCollider2D final : public Collider2D {
    HEARTH_COMPONENT(EdgeCollider2D)

public:
    const std::vector<Vector2>& Points() const { return _points; }
    void SetPoints(std::vector<Vector2> points);
    Kind GetKind() const override { return Kind::Edge; }
    void DeclareFields(FieldList& f) override {
        Collider2D::DeclareFields(f);
        f("_points", _points);
    }

private:
    std::vector<Vector2> _points{{-0.5f, 0}, {0.5f, 0}};
};

}  // namespace hearth
