/*
 * Geometry tests on boxes, rays and planes. Boxes are stored as centre and extents, and the tests
 * convert to corners where comparing per axis is simpler. For culling, planes are taken from a
 * view-projection matrix once and boxes are then tested against them.
 */
#include "engine/render/Bounds.h"

#include <algorithm>
#include <cmath>

namespace hearth {

// A default box is the single point at the origin, not an empty box: adding (2, 2, 2) to it gives
// 0..2 on each axis. Start from a real point to keep the origin out.
void Bounds::Encapsulate(const Vector3& point) { SetMinMax(glm::min(Min(), point), glm::max(Max(), point)); }

void Bounds::Encapsulate(const Bounds& other) { SetMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max())); }

bool Bounds::Contains(const Vector3& p) const {
    Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = Min(), a1 = Max(), b0 = o.Min(), b1 = o.Max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

Vector3 Bounds::ClosestPoint(const Vector3& p) const { return glm::clamp(p, Min(), Max()); }

Bounds Bounds::Transformed(const Matrix4& m) const {
    // The centre moves; the extents become the absolute matrix times the extents.
    Vector3 c = Vector3(m * Vector4(center, 1.0f));
    Vector3 e(0);
    for (int row = 0; row < 3; ++row)
        e[row] = std::fabs(m[0][row]) * extents.x + std::fabs(m[1][row]) * extents.y + std::fabs(m[2][row]) * extents.z;
    Bounds b;
    b.center = c;
    b.extents = e;
    return b;
}

bool IntersectRay(const Bounds& bounds, const Ray& ray, float* distance) {
    // Starting at 0 rejects boxes behind the ray and yields 0 from inside. With x from 2 to 4 and
    // a ray from the origin along +x, the interval narrows to 2..4 and the distance is 2.
    float tmin = 0.0f, tmax = FLT_MAX;
    Vector3 lo = bounds.Min(), hi = bounds.Max();
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so it must already lie between
        // them; this also avoids dividing by almost zero.
        if (std::fabs(ray.direction[i]) < 1e-8f) {
            if (ray.origin[i] < lo[i] || ray.origin[i] > hi[i]) return false;
            continue;
        }
        float inv = 1.0f / ray.direction[i];
        float t0 = (lo[i] - ray.origin[i]) * inv, t1 = (hi[i] - ray.origin[i]) * inv;
        if (t0 > t1) std::swap(t0, t1);
        tmin = std::max(tmin, t0);
        tmax = std::min(tmax, t1);
        if (tmin > tmax) return false;
    }
    if (distance) *distance = tmin;
    return true;
}

bool Plane::Raycast(const Ray& ray, float* enter) const {
    float denom = glm::dot(normal, ray.direction);
    float num = -GetDistanceToPoint(ray.origin);
    if (std::fabs(denom) < 1e-8f) {
        if (enter) *enter = 0;
        return false;
    }
    // From height 5 straight down onto y = 0, this is -5 / -1 = 5. A plane behind the ray still
    // writes its negative distance but returns false.
    float t = num / denom;
    if (enter) *enter = t;
    return t > 0;
}

std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4& m) {
    // Rows of the matrix (glm is column-major: m[col][row]).
    auto row = [&](int r) { return Vector4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Clip space keeps -w <= x, y, z <= w, so each bound is row 3 plus or minus another row. The
    // near plane r3 + r2 relies on depth running from -1, not 0.
    Vector4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    std::array<Plane, 6> planes;
    for (int i = 0; i < 6; ++i) {
        Vector3 n(raw[i]);
        float len = glm::length(n);
        if (len <= 0) len = 1;
        planes[i] = Plane(n / len, raw[i].w / len);
    }
    return planes;
}

bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box's reach along the normal. A box is rejected only when wholly behind one plane,
        // so one just outside a frustum corner can still pass.
        float r = b.extents.x * std::fabs(p.normal.x) + b.extents.y * std::fabs(p.normal.y) + b.extents.z * std::fabs(p.normal.z);
        if (p.GetDistanceToPoint(b.center) < -r) return false;
    }
    return true;
}

}  // namespace hearth
