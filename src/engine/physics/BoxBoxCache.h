#pragma once
// Box against box in the physics step, with a contact cache. Bullet runs its full box-box
// test (separating axes, then clipping faces) for every pair of boxes whose bounds overlap,
// every step, although in a pile most pairs keep their pose relative to each other from one
// step to the next. This algorithm keeps the contact points of its last full test while the
// two boxes stay within a small tolerance of the relative pose that test saw: the points move
// with the boxes (their depths are measured again, their normals turn with the second box)
// and Bullet's persistent manifold drops the ones that drift apart, as after a full test. Once
// either box has moved or turned past the tolerance against the other, the full test runs
// again. A pair that is apart keeps no points and is tested again only once the boxes have
// moved against each other, so resting neighbours that do not touch cost almost nothing.
//
// Only the step's contact algorithms use it; queries keep Bullet's own closest-point tests.
#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

namespace hearth {

class BoxBoxCache final : public btActivatingCollisionAlgorithm {
public:
    // How far (world units) any point of the smaller box may move against the other before
    // the full test runs again, and at most this share of the smaller box's radius.
    static constexpr float TOLERANCE = 0.005f;
    static constexpr float TOLERANCE_SHARE = 0.02f;

    BoxBoxCache(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                const btCollisionObjectWrapper* b);
    ~BoxBoxCache() override;

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (_manifold) manifolds.push_back(_manifold);
    }

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b) override;
    };

    // For tests and benchmarks: full tests and cached steps since the program started.
    static long long FullTests();
    static long long CachedSteps();

private:
    // The manifold's points moved with the boxes (normals turned with the second one).
    void Refresh(btManifoldResult* result);
    void TurnNormals();
    void Release();

    btPersistentManifold* _manifold = nullptr;  // only while the boxes touch
    bool _cached = false;
    bool _firstIsSmaller = false;  // the pose compared is the smaller box's in the larger's frame
    float _tolerance = TOLERANCE;
    float _limit = 0;              // how far the boxes may move against each other from _relative
    float _radius = 0;             // the smaller box's bounding radius
    btTransform _relative;         // at the last full test
    btMatrix3x3 _basis1;           // the manifold's second body's rotation at the last update
};

}  // namespace hearth
