#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace hearth {

void Collider::OnEnabled() { PhysicsWorld::Get().Add(*this); }

void Collider::OnDisabled() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->Remove(*this);
}

// A new parent can put the collider under a different body, so the world hears of it even though
// no shape setting changed.
void Collider::OnTransformParentChanged() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->HierarchyChanged();
}

void Collider::ShapeChanged() {
    // A negative slot means the world holds no record of this collider, so there is nothing to
    // rebuild; the stored setting is read when a shape is next needed.
    if (_slot < 0) return;
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->ShapeChanged(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (_isTrigger == trigger) return;
    _isTrigger = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& center) {
    if (_center == center) return;
    _center = center;
    ShapeChanged();
}

void Collider::SetFriction(float friction) {
    // The finite test has to come first: std::max(NaN, 0) would return the NaN. Infinity also
    // becomes 0, and so does a negative value.
    friction = std::isfinite(friction) ? std::max(friction, 0.0f) : 0.0f;
    if (_friction == friction) return;
    _friction = friction;
    ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
    // Cleaned before the comparison, so 1.5 becomes 1 and setting 1.5 a second time changes
    // nothing. Infinity gives 0, not 1.
    bounciness = std::isfinite(bounciness) ? std::clamp(bounciness, 0.0f, 1.0f) : 0.0f;
    if (_bounciness == bounciness) return;
    _bounciness = bounciness;
    ShapeChanged();
}

Rigidbody* Collider::AttachedRigidbody() const {
    // A registered collider takes the world's answer, with Flush run before the lookup. Without a
    // slot or a world, the search below goes through the hierarchy instead.
    if (_slot >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Find()) {
            w->Flush();
            return w->AttachedBody(*this);
        }
    // Starts at the collider's own object, so a body there wins over one on an ancestor. A
    // disabled or inactive body is passed over and the climb goes on; null means static.
    for (const Transform* t = GetTransform(); t; t = t->GetParent())
        if (auto* rb = t->GetSceneObject()->GetComponent<Rigidbody>(); rb && rb->IsActiveAndEnabled()) return rb;
    return nullptr;
}

namespace {

// The shape in its own frame: centre and rotation of the collider, scaled sizes.
struct Frame {
    Vector3 center;
    Quaternion rotation;
    Vector3 scale;
};

Frame FrameOf(const Collider& c) {
    const auto& w = c.GetTransform()->WorldPlacement();
    // The centre is scaled before it is rotated because it is given in local space. With position
    // (5,0,0), no rotation, scale 2 and centre (1,0,0), the result is (7,0,0).
    return {w.position + w.rotation * (c.Center() * w.scale), w.rotation, w.scale};
}

// The absolute value keeps each half size at zero or above under mirrored scales, which the clamp
// from -half to half in ClosestPoint relies on.
Vector3 BoxHalf(const BoxCollider& b, const Vector3& scale) { return glm::abs(b.Size() * scale) * 0.5f; }

// Reduces a capsule to the segment between its end sphere centres plus a radius. The radius
// follows the larger scale across the axis, the height the scale along it. Radius 0.5, height 2,
// axis y and scale (1,3,2) give radius 1 and half = 3 - 1 = 2, so the whole length is 6.
void CapsuleSegment(const CapsuleCollider& cap, const Frame& f, Vector3& a, Vector3& b, float& radius) {
    int axis = std::clamp(cap.Direction(), 0, 2);
    Vector3 s = glm::abs(f.scale);
    radius = std::fabs(cap.Radius()) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    // A height below twice the radius leaves no straight part: half becomes 0, both ends meet and
    // the capsule acts as a sphere.
    float half = std::max(std::fabs(cap.Height()) * s[axis] * 0.5f - radius, 0.0f);
    Vector3 dir(0);
    dir[axis] = 1;
    dir = f.rotation * dir;
    a = f.center - dir * half;
    b = f.center + dir * half;
}

Vector3 ClosestOnSegment(const Vector3& p, const Vector3& a, const Vector3& b) {
    Vector3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // The clamp keeps the point between the ends. A zero-length segment, as from a capsule shrunk
    // to a sphere, gives t = 0 and so returns a without dividing by zero.
    float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return a + ab * t;
}

Vector3 ClosestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    // From "Real-Time Collision Detection" (Ericson), the Voronoi-region walk.
    Vector3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    // Corners and edges are ruled out in turn, and later tests reuse the dot products of earlier
    // ones, so the order matters.
    if (d1 <= 0 && d2 <= 0) return a;
    Vector3 bp = p - b;
    float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of c; at zero or below, p lies beyond edge ab. For a = (0,0,0), b
    // = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4 and d3 = -12, so the fraction is 4/16 and
    // the result (1,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vector3 cp = p - c;
    float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Only the face is left, so the three weights are scaled to sum to 1. With the same triangle
    // and p = (1,1,5), va = 128 and vb = vc = 64, which gives (1,1,0).
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

Bounds Collider::GetBounds() const {
    const Frame f = FrameOf(*this);
    Bounds out(f.center, Vector3(0));
    const glm::mat3 r = glm::mat3_cast(f.rotation);
    const glm::mat3 absR(glm::abs(r[0]), glm::abs(r[1]), glm::abs(r[2]));
    switch (GetKind()) {
        case Kind::Box: out.extents = absR * BoxHalf(static_cast<const BoxCollider&>(*this), f.scale); break;
        case Kind::Sphere: {
            float radius = std::fabs(static_cast<const SphereCollider&>(*this).Radius()) *
                           std::max({std::fabs(f.scale.x), std::fabs(f.scale.y), std::fabs(f.scale.z)});
            out.extents = Vector3(radius);
            break;
        }
        case Kind::Capsule: {
            Vector3 a, b;
            float radius;
            CapsuleSegment(static_cast<const CapsuleCollider&>(*this), f, a, b, radius);
            out.center = (a + b) * 0.5f;
            out.extents = glm::abs(b - a) * 0.5f + Vector3(radius);
            break;
        }
        case Kind::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(*this).Mesh();
            if (!mesh || mesh->vertices.empty()) break;
            const Matrix4& m = GetTransform()->LocalToWorldMatrix();
            Vector3 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
            for (const Vector3& v : mesh->vertices) {
                Vector3 w = Vector3(m * Vector4(v, 1));
                mn = glm::min(mn, w);
                mx = glm::max(mx, w);
            }
            out.center = (mn + mx) * 0.5f;
            out.extents = (mx - mn) * 0.5f;
            break;
        }
        case Kind::HeightField: {
            const auto& field = static_cast<const HeightFieldCollider&>(*this).Field();
            if (!field) break;
            const Vector3 half(static_cast<float>(field->width - 1) * field->spacing.x * 0.5f, field->maxHeight * 0.5f,
                               static_cast<float>(field->depth - 1) * field->spacing.y * 0.5f);
            out.extents = absR * glm::abs(half * f.scale);
            break;
        }
    }
    return out;
}

Vector3 Collider::ClosestPoint(const Vector3& point) const {
    const Frame f = FrameOf(*this);
    switch (GetKind()) {
        case Kind::Box: {
            Vector3 half = BoxHalf(static_cast<const BoxCollider&>(*this), f.scale);
            Vector3 local = glm::inverse(f.rotation) * (point - f.center);
            return f.center + f.rotation * glm::clamp(local, -half, half);
        }
        case Kind::Sphere: {
            float radius = std::fabs(static_cast<const SphereCollider&>(*this).Radius()) *
                           std::max({std::fabs(f.scale.x), std::fabs(f.scale.y), std::fabs(f.scale.z)});
            Vector3 d = point - f.center;
            float len = glm::length(d);
            return len <= radius ? point : f.center + d * (radius / len);
        }
        case Kind::Capsule: {
            Vector3 a, b;
            float radius;
            CapsuleSegment(static_cast<const CapsuleCollider&>(*this), f, a, b, radius);
            Vector3 c = ClosestOnSegment(point, a, b);
            Vector3 d = point - c;
            float len = glm::length(d);
            return len <= radius ? point : c + d * (radius / len);
        }
        case Kind::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(*this);
            const auto& mesh = mc.Mesh();
            if (!mesh || mesh->vertices.empty()) return point;
            const Matrix4& m = GetTransform()->LocalToWorldMatrix();
            auto world = [&](uint32_t i) { return Vector3(m * Vector4(mesh->vertices[i], 1)); };
            Vector3 best = world(0);
            float bestD = glm::distance(best, point);
            const size_t n = mesh->vertices.size();
            for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
                uint32_t i0 = mesh->indices[i], i1 = mesh->indices[i + 1], i2 = mesh->indices[i + 2];
                if (i0 >= n || i1 >= n || i2 >= n) continue;
                Vector3 c = ClosestOnTriangle(point, world(i0), world(i1), world(i2));
                float d = glm::distance(c, point);
                if (d < bestD) best = c, bestD = d;
            }
            return best;
        }
        case Kind::HeightField: {
            // The surface point straight below or above (close enough for a terrain's uses).
            const Matrix4& m = GetTransform()->LocalToWorldMatrix();
            Vector3 local = Vector3(glm::inverse(m) * Vector4(point, 1));
            const float h = static_cast<const HeightFieldCollider&>(*this).HeightAt(local.x, local.z);
            if (local.y <= h) return point;
            return Vector3(m * Vector4(local.x, h, local.z, 1));
        }
    }
    return point;
}

void BoxCollider::SetSize(const Vector3& size) {
    if (_size == size) return;
    _size = size;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    if (_radius == radius) return;
    _radius = radius;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    if (_radius == radius) return;
    _radius = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (_height == height) return;
    _height = height;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    // Clamped before the comparison, so 5 is stored as 2 and repeating the call rebuilds nothing.
    axis = std::clamp(axis, 0, 2);
    if (_direction == axis) return;
    _direction = axis;
    ShapeChanged();
}

void MeshCollider::SetMesh(std::shared_ptr<const CollisionMesh> mesh) {
    // There is no equality check here: setting the same pointer again still reports a change.
    _mesh = std::move(mesh);
    ShapeChanged();
}

void HeightFieldCollider::SetField(std::shared_ptr<const HeightField> field) {
    if (field && (field->width < 2 || field->depth < 2 ||
                  field->heights.size() < static_cast<size_t>(field->width) * static_cast<size_t>(field->depth))) {
        Log::Error("HeightFieldCollider on '" + GetSceneObject()->GetName() +
                   "': the field has fewer than 2×2 samples or fewer heights than samples; it is left out");
        field = nullptr;
    }
    _field = std::move(field);
    if (_field)
        SetCenter(Vector3(static_cast<float>(_field->width - 1) * _field->spacing.x * 0.5f, _field->maxHeight * 0.5f,
                          static_cast<float>(_field->depth - 1) * _field->spacing.y * 0.5f));
    ShapeChanged();
}

float HeightFieldCollider::HeightAt(float x, float z) const {
    if (!_field) return 0;
    const HeightField& f = *_field;
    const float gx = x / f.spacing.x, gz = z / f.spacing.y;
    if (!(gx >= 0 && gz >= 0 && gx <= static_cast<float>(f.width - 1) && gz <= static_cast<float>(f.depth - 1))) return 0;
    const int ix = std::min(static_cast<int>(gx), f.width - 2), iz = std::min(static_cast<int>(gz), f.depth - 2);
    const float tx = gx - static_cast<float>(ix), tz = gz - static_cast<float>(iz);
    auto h = [&](int a, int b) { return f.heights[static_cast<size_t>(b) * static_cast<size_t>(f.width) + static_cast<size_t>(a)]; };
    const float h00 = h(ix, iz), h10 = h(ix + 1, iz), h01 = h(ix, iz + 1), h11 = h(ix + 1, iz + 1);
    // The cell's two triangles meet on its (0, 0)-(1, 1) diagonal.
    if (tx >= tz) return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    return h00 + (h11 - h01) * tx + (h01 - h00) * tz;
}

void MeshCollider::SetConvex(bool convex) {
    if (_convex == convex) return;
    _convex = convex;
    ShapeChanged();
}

}  // namespace hearth
