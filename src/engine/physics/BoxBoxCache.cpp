#include "engine/physics/BoxBoxCache.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace hearth {

namespace {

long long g_fullTests = 0;
long long g_cachedSteps = 0;

float Radius(const btCollisionObjectWrapper* w) {
    return static_cast<const btBoxShape*>(w->getCollisionShape())->getHalfExtentsWithMargin().length();
}

// The pose of the smaller box in the frame of the larger one.
btTransform Relative(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, bool firstIsSmaller) {
    return firstIsSmaller ? b->getWorldTransform().inverseTimes(a->getWorldTransform())
                          : a->getWorldTransform().inverseTimes(b->getWorldTransform());
}

// A lower bound of the distance between two boxes, from the pose of one (half extents hs) in
// the frame of the other (hl): the largest gap between their shadows on one of the six face
// normals (the gap on any axis is one); 0 or less when the shadows overlap on all six.
float Gap(const btVector3& hl, const btVector3& hs, const btTransform& relative) {
    const btMatrix3x3& r = relative.getBasis();
    const btVector3& t = relative.getOrigin();
    btVector3 abs[3];
    for (int i = 0; i < 3; ++i) abs[i] = r[i].absolute();  // |r_ij|: axis i of l against axis j of s
    float gap = -BT_LARGE_FLOAT;
    for (int i = 0; i < 3; ++i) gap = std::max(gap, std::fabs(t[i]) - hl[i] - abs[i].dot(hs));
    const btVector3 ts = t * r;  // the offset along the axes of s
    for (int j = 0; j < 3; ++j)
        gap = std::max(gap, std::fabs(ts[j]) - hs[j] - (hl[0] * abs[0][j] + hl[1] * abs[1][j] + hl[2] * abs[2][j]));
    return gap;
}

}  // namespace

long long BoxBoxCache::FullTests() { return g_fullTests; }
long long BoxBoxCache::CachedSteps() { return g_cachedSteps; }

BoxBoxCache::BoxBoxCache(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                         const btCollisionObjectWrapper* b)
    : btActivatingCollisionAlgorithm(ci, a, b) {
    const float ra = Radius(a), rb = Radius(b);
    _firstIsSmaller = ra <= rb;
    _radius = std::min(ra, rb);
    _tolerance = std::min(TOLERANCE, TOLERANCE_SHARE * _radius);
}

BoxBoxCache::~BoxBoxCache() { Release(); }

void BoxBoxCache::Release() {
    if (_manifold) m_dispatcher->releaseManifold(_manifold);
    _manifold = nullptr;
}

void BoxBoxCache::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                   const btDispatcherInfo& info, btManifoldResult* result) {
    const btTransform relative = Relative(a, b, _firstIsSmaller);
    if (_cached) {
        // A point of the smaller box at distance r from its centre moved against the other box
        // by at most |dt| + angle * r; the angle from the trace of the rotation between the
        // two poses (trace = 1 + 2 cos angle, and 2 - 2 cos angle ~ angle^2).
        const float shift = (relative.getOrigin() - _relative.getOrigin()).length();
        if (shift <= _limit) {
            const btMatrix3x3& r0 = _relative.getBasis();
            const btMatrix3x3& r1 = relative.getBasis();
            const float trace = r0[0].dot(r1[0]) + r0[1].dot(r1[1]) + r0[2].dot(r1[2]);
            if (shift + std::sqrt(std::max(3.0f - trace, 0.0f)) * _radius <= _limit) {
                ++g_cachedSteps;
                if (_manifold) Refresh(result);
                return;
            }
        }
    }
    ++g_fullTests;
    _cached = true;
    _relative = relative;
    const auto* boxA = static_cast<const btBoxShape*>(a->getCollisionShape());
    const auto* boxB = static_cast<const btBoxShape*>(b->getCollisionShape());
    const btVector3 ha = boxA->getHalfExtentsWithMargin(), hb = boxB->getHalfExtentsWithMargin();
    const float gap = _firstIsSmaller ? Gap(hb, ha, relative) : Gap(ha, hb, relative);
    if (gap > 0) {
        // Apart: nothing can touch before some point has moved across the gap. The points
        // the last contact left are dropped as Bullet's own test would drop them.
        if (_manifold) Refresh(result);
        if (_manifold && _manifold->getNumContacts() == 0) Release();
        _limit = _manifold ? std::min(gap, _tolerance) : gap;
        return;
    }
    if (_manifold) {
        TurnNormals();  // the points kept from before, into the frame the new ones come in
    } else {
        _manifold = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
        _basis1 = _manifold->getBody1()->getWorldTransform().getBasis();
    }
    result->setPersistentManifold(_manifold);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
    input.m_transformA = a->getWorldTransform();
    input.m_transformB = b->getWorldTransform();
    btBoxBoxDetector detector(boxA, boxB);
    detector.getClosestPoints(input, *result, info.m_debugDraw);
    result->refreshContactPoints();
    // Touching: the points hold while the boxes stay within the tolerance. Not touching after
    // all (the boxes are apart across an edge): no points kept, tested again next step.
    if (_manifold->getNumContacts() == 0) Release();
    _limit = _manifold ? _tolerance : 0.0f;
}

void BoxBoxCache::TurnNormals() {
    const btMatrix3x3& basis1 = _manifold->getBody1()->getWorldTransform().getBasis();
    if (basis1[0] == _basis1[0] && basis1[1] == _basis1[1] && basis1[2] == _basis1[2]) return;
    // Normals stay fixed in the second body's frame: turned with it.
    const btMatrix3x3 turn = basis1.timesTranspose(_basis1);
    for (int i = 0; i < _manifold->getNumContacts(); ++i) {
        btManifoldPoint& p = _manifold->getContactPoint(i);
        p.m_normalWorldOnB = turn * p.m_normalWorldOnB;
    }
    _basis1 = basis1;
}

void BoxBoxCache::Refresh(btManifoldResult* result) {
    TurnNormals();
    result->setPersistentManifold(_manifold);
    result->refreshContactPoints();
}

btCollisionAlgorithm* BoxBoxCache::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                        const btCollisionObjectWrapper* a,
                                                                        const btCollisionObjectWrapper* b) {
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxBoxCache));
    return new (memory) BoxBoxCache(ci, a, b);
}

}  // namespace hearth
