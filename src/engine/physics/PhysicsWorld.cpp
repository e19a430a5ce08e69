#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/BoxBoxCache.h"
#include "engine/physics/BulletMemory.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <new>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace hearth {

namespace {

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 Gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion Bt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
// Bullet lists a quaternion as x, y, z, w while this constructor takes w first, so the order has
// to change here.
Quaternion Gl(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

constexpr float TRIGGER_DEPTH = 0.0f;      // a trigger counts from the first overlap
constexpr float CONTACT_OFFSET = 0.01f;    // a collision counts from this close
constexpr float LINEAR_SLEEP = 0.1f;       // units per second
constexpr float ANGULAR_SLEEP = 0.25f;     // radians per second
constexpr float SLEEP_DELAY = 0.4f;        // seconds
constexpr int SOLVER_ITERATIONS = 6;
constexpr size_t MAX_SPARES = 64;           // shapes and objects kept for reuse
constexpr int JOINT_SOLVER_ITERATIONS = 20;  // a hanging chain of ten holds within 1 %
constexpr float JOINT_ERP = 0.8f;           // the share of a joint's error taken out per step
constexpr int COLLISION_ALGORITHM_POOL = 8192;
constexpr float FAR_AWAY = 1e6f;           // an "infinite" query's length
constexpr uint32_t ALL_LAYERS_MASK = 0xFFFFFFFFu;

// Stands in for Bullet's own rule, which multiplies the two values: 0.4 against 0.8 gives 0.6 here
// instead of 0.32.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) * 0.5f;
}
btScalar AverageBounce(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

// Once installed in the pair cache this replaces Bullet's group and mask test. It is asked when
// two bounds begin to overlap, not on every step, so a change of the rules reaches existing pairs
// only when the objects are added again (ReAddAll).
struct Filter final : btOverlapFilterCallback {
    explicit Filter(const PhysicsWorld& w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return world.ShouldCollide(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                   static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
    const PhysicsWorld& world;
};

// Bullet's solver sizes its scratch arrays to each step's exact need, so a scene whose
// contact count creeps up reallocates them again and again. Grown here ahead of it, by
// doubling, from what the step can ask for at most: the solver then allocates only while a
// scene grows past its largest size so far, a few times in all.
class Solver final : public btSequentialImpulseConstraintSolver {
public:
    // Whether any object of the world bounces (no bounce needs working out otherwise).
    explicit Solver(const bool& anyBounces) : _anyBounces(anyBounces) {}

protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                          int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info, btIDebugDraw* debug) override {
        int contacts = 0;
        for (int i = 0; i < numManifolds; ++i) contacts += manifolds[i]->getNumContacts();
        const int frictions = contacts * ((info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS) ? 2 : 1);
        Grow(m_tmpSolverBodyPool, numBodies + 1);
        Grow(m_tmpSolverContactConstraintPool, contacts);
        Grow(m_orderTmpConstraintPool, contacts);
        Grow(m_tmpSolverContactFrictionConstraintPool, frictions);
        Grow(m_orderFrictionConstraintPool, frictions);
        Grow(m_tmpConstraintSizesPool, numConstraints);
        const btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
        if (_anyBounces) Bounce(info);
        return result;
    }

private:
    const bool& _anyBounces;
    // Bullet bounces a contact off the velocity it has where the step finds it: a body that
    // has already sunk in (a step falls up to speed × step into the ground) is sent back up
    // from below the surface with the speed it gained on the way down, and its sinking is
    // undone with a push that adds speed too; a body still above the surface is slowed by
    // how far it has yet to fall. Both change what a bounce keeps (a ball at bounciness 1
    // rose 1 % higher each bounce). Here every bouncing contact that approaches faster than
    // the rest threshold gets the end of the step a ballistic bounce at the very moment of
    // touching gives: the pair's normal speed and acceleration (gravity and forces) at the
    // start of the step give the moment it touched (or touches) the surface and the speed it
    // had there; it leaves with bounciness × that speed, and at the end of the step it has
    // the speed and the height that the flight since then gives. The speed is the velocity
    // constraint's target, the height a push of the split impulse (which moves without
    // adding speed). A bounce of 1 keeps the height, 0.5 a quarter of it.
    void Bounce(const btContactSolverInfo& info) {
        const btScalar dt = info.m_timeStep;
        if (dt <= 0) return;
        for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i) {
            btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
            const auto* point = static_cast<const btManifoldPoint*>(c.m_originalContactPoint);
            if (!point || point->m_combinedRestitution <= 0 || c.m_jacDiagABInv <= 0) continue;
            const btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            const btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            // Normal speeds: positive while the two separate.
            const btScalar speed = c.m_contactNormal1.dot(a.m_linearVelocity) + c.m_relpos1CrossNormal.dot(a.m_angularVelocity) +
                                   c.m_contactNormal2.dot(b.m_linearVelocity) + c.m_relpos2CrossNormal.dot(b.m_angularVelocity);
            const btScalar gain = c.m_contactNormal1.dot(a.m_externalForceImpulse) +
                                  c.m_relpos1CrossNormal.dot(a.m_externalTorqueImpulse) +
                                  c.m_contactNormal2.dot(b.m_externalForceImpulse) +
                                  c.m_relpos2CrossNormal.dot(b.m_externalTorqueImpulse);
            const btScalar approach = -speed;
            if (approach < info.m_restitutionVelocityThreshold) continue;
            const btScalar pull = std::max(-gain / dt, btScalar(0));  // acceleration towards each other
            const btScalar gap = point->getDistance();               // at the start of the step
            // The moment of touching, from the start of the step (negative: before it).
            btScalar touch;
            if (gap >= 0) {
                // gap = approach t + pull t² / 2
                touch = pull > 1e-6f ? (-approach + std::sqrt(approach * approach + 2 * pull * gap)) / pull : gap / approach;
                if (touch > dt) {
                    // Not this step: it may come no closer than touching, and bounces later.
                    c.m_rhs = (-gap / dt - (speed + gain)) * c.m_jacDiagABInv;
                    c.m_rhsPenetration = 0;
                    continue;
                }
            } else {
                // Sunk in by -gap: back to where it crossed the surface, at the speed it had there.
                const btScalar atSurface2 = approach * approach - 2 * pull * -gap;
                const btScalar atSurface = atSurface2 > 0 ? std::sqrt(atSurface2) : 0;
                touch = pull > 1e-6f ? -(approach - atSurface) / pull : gap / approach;
            }
            // The step's integration (speed first, then place) keeps E = v²/2 + pull·h - pull·dt·v/2
            // of a pair in flight, not v²/2 + pull·h: the bounce scales the kinetic part of E at
            // the surface by bounciness² and leaves with the speed that has the result, so a
            // bounce of 1 rises back exactly to where the fall began.
            const btScalar e = point->m_combinedRestitution;
            // E of the flight so far, from the start of the step (the surface at height 0).
            const btScalar kinetic = e * e * std::max(approach * approach + 2 * pull * gap + pull * dt * approach, btScalar(0));
            const btScalar leave = btScalar(0.5) * (pull * dt + std::sqrt(pull * dt * pull * dt + 4 * kinetic));
            const btScalar flight = dt - touch;  // since the bounce, at the step's end
            btScalar endSpeed = leave - pull * flight;
            // The height with the same E at the step's end.
            const btScalar endGap = std::max(leave * flight - btScalar(0.5) * pull * flight * (flight + dt), btScalar(0));
            // The push that makes the step end at endGap: the integration moves the pair apart
            // by endSpeed × dt.
            btScalar push = (endGap - gap) / dt - endSpeed;
            if (push < 0) {
                // Already nearer the end than the step's own motion allows (it touched late in
                // the step): no push, and the speed that gives the same E where the step ends,
                // gap + v·dt: v²/2 + pull·dt·v/2 + pull·gap = E.
                const btScalar energy = btScalar(0.5) * leave * leave - btScalar(0.5) * pull * dt * leave;
                const btScalar half = btScalar(0.5) * pull * dt;
                endSpeed = -half + std::sqrt(std::max(half * half + 2 * (energy - pull * gap), btScalar(0)));
                push = 0;
            }
            // The velocity constraint's target (from the speed with this step's forces in it).
            c.m_rhs = (endSpeed - (speed + gain)) * c.m_jacDiagABInv;
            c.m_rhsPenetration = push * c.m_jacDiagABInv;
        }
    }

    template <typename T>
    static void Grow(btAlignedObjectArray<T>& array, int need) {
        // With room for 100, a need of 120 reserves 200 and a need of 500 reserves 500. Arrays are
        // not shrunk, so a smaller scene later costs nothing.
        if (need > array.capacity()) array.reserve(std::max(need, 2 * array.capacity()));
    }
};

// Bullet's world with the unconstrained prediction left out: before its collision detection a
// step works out where every body would go without contacts, which serves continuous collision
// (swept bounds and predictive contacts) only; this world finds contacts where the bodies are
// (the dispatch's continuous flag is off), so only the damping of that pass is kept.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isStaticOrKinematicObject()) body->applyDamping(timeStep);
        }
    }
};

// Largest scale factor by size, whatever its sign, for shapes such as a sphere that cannot be
// stretched along one axis.
float MaxAbs(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

PhysicsWorld::PhysicsWorld() {
    (void)BulletMemory::HeapAllocations();  // Bullet's pool is linked in (and installed before main)
    // Pools: a collision algorithm for each pair of objects whose bounds overlap (about six per
    // body in a pile of boxes, past Bullet's 4,096 with 1,000 boxes: each pair beyond would be
    // allocated on its own), a manifold for each pair in contact (the box pairs hold one only
    // while they touch). Box against box goes through the contact cache (BoxBoxCache.h).
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = COLLISION_ALGORITHM_POOL;
    pools.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(sizeof(BoxBoxCache));
    _config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
    _dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &_boxBoxCreate);
    _broadphase = std::make_unique<btDbvtBroadphase>();
    _solver = std::make_unique<Solver>(_anyBounces);
    _world = std::make_unique<DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(), _config.get());
    _world->setGravity(Bt(gravity));
    _world->setForceUpdateAllAabbs(false);
    // A moving body's bounds are where it is, not swept on to where the step may take it.
    _world->getDispatchInfo().m_useContinuous = false;
    // Deterministic: no randomised solver order, and the same order of objects every run.
    _world->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    // Six solver iterations (Bullet's default is ten): with warm starting from the cached
    // impulses, stacks hold as well, and the solver is most of a step.
    _world->getSolverInfo().m_numIterations = SOLVER_ITERATIONS;
    // Joints are not warm-started by Bullet: under load (a rope's top link carries all below)
    // six iterations leave a chain stretched by several per cent. They get iterations of their
    // own (contacts keep six) and correct their error faster than contacts do.
    _world->getSolverInfo().m_erp = JOINT_ERP;
    _filter = std::make_unique<Filter>(*this);
    _world->getPairCache()->setOverlapFilterCallback(_filter.get());
    // A body falls asleep after 0.4 s below the sleep speeds (Bullet's own default is 2 s).
    gDeactivationTime = SLEEP_DELAY;
    gCalculateCombinedFrictionCallback = &AverageFriction;
    gCalculateCombinedRestitutionCallback = &AverageBounce;
    _layerMatrix.fill(0xFFFFFFFFu);
    _pairs.reserve(1024);
    _previous.reserve(1024);
    _data.reserve(256);
    _previousData.reserve(256);
    _order.reserve(1024);
    _previousOrder.reserve(1024);
    _events.reserve(1024);
    _spareMeshes.reserve(MAX_SPARES);
    _spareObjects.reserve(MAX_SPARES);
}

// The shutdown flag makes this harmless when the engine has already called the shutdown hook.
PhysicsWorld::~PhysicsWorld() { OnShutdownAfterWorld(); }

PhysicsWorld* PhysicsWorld::Find() { return Engine::GetSubsystem<PhysicsWorld>(); }
PhysicsWorld& PhysicsWorld::Get() { return Engine::RequireSubsystem<PhysicsWorld>(); }

// Takes everything out of Bullet's world before freeing it, in order of dependence: constraints
// refer to bodies, and bodies may use the shapes owned by collider records.
void PhysicsWorld::OnShutdownAfterWorld() {
    if (_shutDown || !_world) return;
    // From here on the Add methods turn newcomers away, so nothing can register into a world being
    // torn down.
    _shutDown = true;
    for (auto& j : _joints)
        if (j.constraint) _world->removeConstraint(j.constraint.get());
    for (auto& b : _bodies)
        if (b.body && b.inWorld) _world->removeRigidBody(b.body.get());
    for (auto& c : _colliders)
        if (c.object && c.inWorld) _world->removeCollisionObject(c.object.get());
    _joints.clear();
    _bodies.clear();
    _colliders.clear();
    // The query tree keeps plain pointers to the objects just freed, so it must not be walked
    // again before a rebuild.
    _queryTreeDirty = true;
}

// The three phases belong together in this order. Contacts are read from the manifolds the step
// left behind, and DispatchContacts walks the events that CollectContacts has just listed.
void PhysicsWorld::OnPhase(Phase phase) {
    switch (phase) {
        case Phase::PhysicsPreStep: PreStep(); break;
        case Phase::PhysicsStep: Step(); break;
        case Phase::ContactDispatch:
            CollectContacts();
            DispatchContacts();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Registries


void PhysicsWorld::Add(Collider& c) {
    if (c._slot >= 0 || _shutDown) return;
    int slot = _colliders.Claim();
    ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    r = ColliderRecord{};
    r.collider = &c;
    r.serial = _nextSerial++;
    r.layer = c.GetSceneObject()->GetLayer();
    c._slot = slot;
    if (_hot.size() < _colliders.size()) _hot.resize(_colliders.size());
    _hot[static_cast<size_t>(slot)] = {r.serial, 0, false};
    _topologyDirty = _anyDirty = true;
}

void PhysicsWorld::RemoveOwnObject(ColliderRecord& r) {
    if (r.object && r.inWorld) _world->removeCollisionObject(r.object.get()), _queryTreeDirty = true;
    r.inWorld = false;
    if (r.object && _spareObjects.size() < MAX_SPARES) _spareObjects.push_back(std::move(r.object));
    r.object.reset();
}

void PhysicsWorld::ReleaseShape(ColliderRecord& r) {
    if (r.meshArrays && r.shape && _spareMeshes.size() < MAX_SPARES)
        _spareMeshes.push_back(SpareMesh{std::move(r.meshVertices), std::move(r.meshIndices), std::move(r.meshArrays),
                                         std::move(r.shape)});
    r.shape.reset();
    r.meshArrays.reset();
    r.meshVertices.clear();
    r.meshIndices.clear();
}

void PhysicsWorld::Remove(Collider& c) {
    if (c._slot < 0) return;
    int slot = c._slot;
    ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    if (r.body >= 0) {
        BodyRecord& b = _bodies[static_cast<size_t>(r.body)];
        if (std::find(b.parts.begin(), b.parts.end(), slot) != b.parts.end()) {
            // The body's shape points at this collider's shape: take the body out until rebuilt.
            RemoveBodyFromWorld(r.body);
            b.dirty = true;
        }
    }
    RemoveOwnObject(r);
    std::erase_if(_ignored, [&](const auto& p) { return p.first == r.serial || p.second == r.serial; });
    ReleaseShape(r);
    r.collider = nullptr;
    c._slot = -1;
    _colliders.Release(slot);
    _topologyDirty = _anyDirty = true;
}

void PhysicsWorld::ShapeChanged(Collider& c) {
    if (c._slot < 0) return;
    ColliderRecord& r = _colliders[static_cast<size_t>(c._slot)];
    r.dirty = true;
    // The body's mass centre and inertia depend on the shapes of its colliders, so the body is
    // rebuilt as a whole.
    if (r.body >= 0) _bodies[static_cast<size_t>(r.body)].dirty = true;
    _topologyDirty = true;  // a trigger flag change moves it in or out of its body's shape
    _anyDirty = true;
}

void PhysicsWorld::Add(Rigidbody& rb) {
    if (rb._slot >= 0 || _shutDown) return;
    int slot = _bodies.Claim();
    BodyRecord& b = _bodies[static_cast<size_t>(slot)];
    b = BodyRecord{};
    b.rb = &rb;
    b.layer = rb.GetSceneObject()->GetLayer();
    rb._slot = slot;
    _topologyDirty = _anyDirty = true;
}

// Takes the body out of the simulation but keeps the btRigidBody, so RebuildBody can still read
// its velocities afterwards.
void PhysicsWorld::RemoveBodyFromWorld(int slot) {
    BodyRecord& b = _bodies[static_cast<size_t>(slot)];
    // Constraints hold references to their bodies, so they must leave the world before the body
    // does.
    DropJointsOf(slot);
    if (b.body && b.inWorld) _world->removeRigidBody(b.body.get()), _queryTreeDirty = true;
    b.inWorld = false;
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    if (rb._slot < 0) return;
    int slot = rb._slot;
    BodyRecord& b = _bodies[static_cast<size_t>(slot)];
    if (b.body) {
        rb._velocity = Gl(b.body->getLinearVelocity());
        rb._angularVelocity = Gl(b.body->getAngularVelocity());
    }
    RemoveBodyFromWorld(slot);
    for (auto& j : _joints)
        if (j.joint && (j.bodyA == slot || j.bodyB == slot)) j.bodyA = j.bodyB = -1;
    b.body.reset();
    b.compound.reset();
    b.empty.reset();
    b.rb = nullptr;
    b.solids.clear();
    b.parts.clear();
    for (auto& c : _colliders)
        if (c.collider && c.body == slot) {
            c.body = -1;
            c.dirty = true;
        }
    rb._slot = -1;
    _bodies.Release(slot);
    _topologyDirty = _anyDirty = true;
}

// A setting such as mass, drag or a frozen axis is applied by rebuilding the body, so several
// changes between two flushes cost one rebuild.
void PhysicsWorld::SettingsChanged(Rigidbody& rb) {
    if (rb._slot < 0) return;
    _bodies[static_cast<size_t>(rb._slot)].dirty = true;
    _anyDirty = true;
}

void PhysicsWorld::Add(Joint& j) {
    if (j._slot >= 0 || _shutDown) return;
    int slot = _joints.Claim();
    _joints[static_cast<size_t>(slot)] = JointRecord{};
    _joints[static_cast<size_t>(slot)].joint = &j;
    j._slot = slot;
    _anyDirty = true;
}

void PhysicsWorld::Remove(Joint& j) {
    if (j._slot < 0) return;
    JointRecord& r = _joints[static_cast<size_t>(j._slot)];
    if (r.constraint) _world->removeConstraint(r.constraint.get());
    r.constraint.reset();
    r.joint = nullptr;
    _joints.Release(j._slot);
    j._slot = -1;
}

void PhysicsWorld::SettingsChanged(Joint& j) {
    if (j._slot < 0) return;
    _joints[static_cast<size_t>(j._slot)].dirty = true;
    _anyDirty = true;
}

// Removes the constraints that touch a body and marks their joints for a rebuild. It runs whenever
// a body leaves the world or gets a new Bullet object, since a constraint is bound to the old
// object and its centre of mass.
void PhysicsWorld::DropJointsOf(int bodySlot) {
    for (auto& j : _joints) {
        if (!j.joint || (j.bodyA != bodySlot && j.bodyB != bodySlot)) continue;
        if (j.constraint) _world->removeConstraint(j.constraint.get());
        j.constraint.reset();
        j.dirty = true;
        _anyDirty = true;
    }
}

// Answers from the last ResolveAttachments and does not flush, so a change of parent or a new body
// shows up only after the next Flush.
Rigidbody* PhysicsWorld::AttachedBody(const Collider& c) const {
    if (c._slot < 0) return nullptr;
    int b = _colliders[static_cast<size_t>(c._slot)].body;
    return b >= 0 ? _bodies[static_cast<size_t>(b)].rb : nullptr;
}

// Flushes first so that a freshly added body already has its Bullet object. The pointer holds only
// until the body's next rebuild, which frees this object and makes another.
btRigidBody* PhysicsWorld::BodyOf(const Rigidbody& rb) {
    if (rb._slot < 0) return nullptr;
    Flush();
    if (rb._slot < 0) return nullptr;
    return _bodies[static_cast<size_t>(rb._slot)].body.get();
}

// Offset of the centre of mass from the object's position, with scale applied but not rotation, as
// worked out by the last rebuild. An unregistered body answers zero.
Vector3 PhysicsWorld::CenterOffset(const Rigidbody& rb) const {
    return rb._slot >= 0 ? _bodies[static_cast<size_t>(rb._slot)].com : Vector3(0);
}

Vector3 PhysicsWorld::ComputedInertia(const Rigidbody& rb) const {
    return rb._slot >= 0 ? _bodies[static_cast<size_t>(rb._slot)].inertia : Vector3(1);
}

// Holds the target until the next PreStep applies it; Step then clears the flags. A null pointer
// leaves that half alone, so position and rotation can be queued by separate calls, and a later
// call replaces an earlier target of the same half.
void PhysicsWorld::QueueMove(Rigidbody& rb, const Vector3* position, const Quaternion* rotation) {
    if (rb._slot < 0) return;
    BodyRecord& b = _bodies[static_cast<size_t>(rb._slot)];
    if (position) {
        b.hasMovePosition = true;
        b.movePosition = *position;
    }
    if (rotation) {
        b.hasMoveRotation = true;
        b.moveRotation = glm::normalize(*rotation);
    }
}

// ---------------------------------------------------------------------------------------------
// Building Bullet's objects

void PhysicsWorld::ResolveAttachments() {
    // Works out afresh which body owns each collider and which solid colliders make up each body's
    // shape. The new lists are gathered in next and compared with solids, so bodies that are
    // unaffected keep their Bullet objects.
    for (auto& b : _bodies) b.next.clear();
    for (size_t i = 0; i < _colliders.size(); ++i) {
        ColliderRecord& r = _colliders[i];
        if (!r.collider) continue;
        int body = -1;
        // Climbs from the collider's own object and stops at the nearest registered body. With
        // bodies on both a parent and a grandparent, the parent's wins; a body that is not
        // registered is passed over.
        for (const Transform* t = r.collider->GetTransform(); t && body < 0; t = t->GetParent()) {
            if (auto* rb = t->GetSceneObject()->GetComponent<Rigidbody>(); rb && rb->_slot >= 0) body = rb->_slot;
        }
        if (body != r.body) {
            r.body = body;
            r.dirty = true;
        }
        // Triggers know their body but never join its shape: they stay separate objects, so they
        // can overlap without pushing.
        if (body >= 0 && !r.collider->IsTrigger()) _bodies[static_cast<size_t>(body)].next.push_back(static_cast<int>(i));
    }
    for (size_t i = 0; i < _bodies.size(); ++i) {
        BodyRecord& b = _bodies[i];
        // Both lists are in rising slot order, so a plain comparison is enough to tell that the
        // same colliders are there.
        if (!b.rb || b.next == b.solids) continue;
        RemoveBodyFromWorld(static_cast<int>(i));  // its shape may name colliders it lost
        b.solids.swap(b.next);
        b.dirty = true;
    }
}

bool PhysicsWorld::MakeShape(ColliderRecord& r, bool dynamicBody) {
    const Collider& c = *r.collider;
    const Vector3 s = c.GetTransform()->LossyScale();
    r.scale = s;
    ReleaseShape(r);
    r.field.reset();
    r.volume = 0;
    constexpr float MIN = 1e-4f;
    switch (c.GetKind()) {
        case Collider::Kind::Box: {
            Vector3 half = glm::max(glm::abs(static_cast<const BoxCollider&>(c).Size() * s) * 0.5f, Vector3(MIN));
            r.shape = std::make_unique<btBoxShape>(Bt(half));
            r.volume = 8 * half.x * half.y * half.z;
            break;
        }
        case Collider::Kind::Sphere: {
            float radius = std::max(std::fabs(static_cast<const SphereCollider&>(c).Radius()) * MaxAbs(s), MIN);
            r.shape = std::make_unique<btSphereShape>(radius);
            r.volume = 4.0f / 3.0f * glm::pi<float>() * radius * radius * radius;
            break;
        }
        case Collider::Kind::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            int axis = std::clamp(cap.Direction(), 0, 2);
            Vector3 a = glm::abs(s);
            float axial = a[axis];
            float across = std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]);
            float radius = std::max(std::fabs(cap.Radius()) * across, MIN);
            float cylinder = std::max(std::fabs(cap.Height()) * axial - 2 * radius, 0.0f);
            if (axis == 0) r.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
            else if (axis == 1) r.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
            else r.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
            r.volume = glm::pi<float>() * radius * radius * (cylinder + 4.0f / 3.0f * radius);
            break;
        }
        case Collider::Kind::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(c);
            const auto& mesh = mc.Mesh();
            if (!mesh || mesh->vertices.empty()) return false;
            bool convex = mc.Convex();
            if (!convex && dynamicBody) {
                Log::Warning("MeshCollider on '" + c.GetSceneObject()->GetName() +
                             "': a moving body takes the convex hull of a concave mesh");
                convex = true;
            }
            if (convex) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const Vector3& v : mesh->vertices) hull->addPoint(Bt(v * s), false);
                hull->recalcLocalAabb();
                hull->optimizeConvexHull();
                btVector3 mn, mx;
                hull->getAabb(btTransform::getIdentity(), mn, mx);
                btVector3 e = mx - mn;
                r.volume = e.x() * e.y() * e.z();
                r.shape = std::move(hull);
            } else {
                if (mesh->indices.size() < 3) return false;
                const size_t n = mesh->vertices.size();
                const size_t count = mesh->indices.size() / 3 * 3;
                for (size_t i = 0; i < count; ++i)
                    if (mesh->indices[i] >= n) {
                        Log::Error("MeshCollider on '" + c.GetSceneObject()->GetName() +
                                   "': a triangle names a vertex the mesh does not have; the mesh is left out");
                        return false;
                    }
                // A shape put away for a mesh of this size is refilled and refitted: the tree
                // keeps its layout (streamed pieces of one kind share their triangles' order).
                auto spare = std::find_if(_spareMeshes.begin(), _spareMeshes.end(), [&](const SpareMesh& m) {
                    return m.vertices.size() == 3 * n && m.indices.size() == count;
                });
                const bool refit = spare != _spareMeshes.end();
                if (refit) {
                    r.meshVertices = std::move(spare->vertices);
                    r.meshIndices = std::move(spare->indices);
                    r.meshArrays = std::move(spare->arrays);
                    r.shape = std::move(spare->shape);
                    if (spare != _spareMeshes.end() - 1) *spare = std::move(_spareMeshes.back());
                    _spareMeshes.pop_back();
                } else {
                    r.meshVertices.resize(3 * n);
                    r.meshIndices.resize(count);
                }
                btVector3 low(FAR_AWAY, FAR_AWAY, FAR_AWAY), high(-FAR_AWAY, -FAR_AWAY, -FAR_AWAY);
                for (size_t i = 0; i < n; ++i) {
                    const Vector3 p = mesh->vertices[i] * s;
                    r.meshVertices[3 * i] = p.x;
                    r.meshVertices[3 * i + 1] = p.y;
                    r.meshVertices[3 * i + 2] = p.z;
                    low.setMin(Bt(p));
                    high.setMax(Bt(p));
                }
                for (size_t i = 0; i < count; ++i) r.meshIndices[i] = static_cast<int>(mesh->indices[i]);
                if (refit) {
                    const btVector3 margin(0.01f, 0.01f, 0.01f);
                    static_cast<btBvhTriangleMeshShape&>(*r.shape).refitTree(low - margin, high + margin);
                } else {
                    btIndexedMesh part;
                    part.m_numTriangles = static_cast<int>(count / 3);
                    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(r.meshIndices.data());
                    part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
                    part.m_numVertices = static_cast<int>(n);
                    part.m_vertexBase = reinterpret_cast<const unsigned char*>(r.meshVertices.data());
                    part.m_vertexStride = 3 * static_cast<int>(sizeof(float));
                    part.m_indexType = PHY_INTEGER;
                    part.m_vertexType = PHY_FLOAT;
                    r.meshArrays = std::make_unique<btTriangleIndexVertexArray>();
                    r.meshArrays->addIndexedMesh(part, PHY_INTEGER);
                    r.shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArrays.get(), true);
                }
            }
            break;
        }
        case Collider::Kind::HeightField: {
            const auto& field = static_cast<const HeightFieldCollider&>(c).Field();
            if (!field) return false;
            if (dynamicBody) {
                Log::Error("HeightFieldCollider on '" + c.GetSceneObject()->GetName() +
                           "': a height field cannot move with a dynamic body; it is left out");
                return false;
            }
            // Split along each cell's (0, 0)-(1, 1) diagonal, as the terrain's own triangles are.
            auto shape = std::make_unique<btHeightfieldTerrainShape>(field->width, field->depth, field->heights.data(), 1.0f,
                                                                     0.0f, std::max(field->maxHeight, MIN), 1, PHY_FLOAT, true);
            shape->setLocalScaling(btVector3(std::max(field->spacing.x * std::fabs(s.x), MIN), std::max(std::fabs(s.y), MIN),
                                             std::max(field->spacing.y * std::fabs(s.z), MIN)));
            r.shape = std::move(shape);
            r.field = field;
            break;
        }
    }
    return r.shape != nullptr;
}

// Where the collider's shape sits in the world. Scale moves the centre but is not part of the
// pose, because MakeShape has already put it into the shape.
btTransform PhysicsWorld::ColliderPose(const ColliderRecord& r) const {
    const Transform& t = *r.collider->GetTransform();
    const auto& w = t.WorldPlacement();
    Vector3 center = w.position + w.rotation * (r.collider->Center() * w.scale);
    return btTransform(Bt(w.rotation), Bt(center));
}

// Bullet places a body by its centre of mass and the engine by the object's origin. With com at
// (0, 1, 0) and no rotation, an object at height 5 has its Bullet body at 6; Step undoes this when
// it writes the pose back.
btTransform PhysicsWorld::BodyPose(const BodyRecord& b) const {
    const auto& w = b.rb->GetTransform()->WorldPlacement();
    return btTransform(Bt(w.rotation), Bt(w.position + w.rotation * b.com));
}

void PhysicsWorld::RebuildBody(int slot) {
    BodyRecord& b = _bodies[static_cast<size_t>(slot)];
    Rigidbody& rb = *b.rb;
    Vector3 velocity = rb._velocity, angular = rb._angularVelocity;
    if (b.body) {
        if (!b.wasKinematic) {
            velocity = Gl(b.body->getLinearVelocity());
            angular = Gl(b.body->getAngularVelocity());
        } else {
            velocity = angular = Vector3(0);  // a released kinematic body starts from rest
        }
    }
    RemoveBodyFromWorld(slot);
    b.body.reset();
    b.compound.reset();
    b.empty.reset();

    const bool kinematic = rb._isKinematic;
    const auto& bodyWorld = rb.GetTransform()->WorldPlacement();
    const Quaternion inverse = glm::inverse(bodyWorld.rotation);
    float totalVolume = 0;
    std::erase_if(b.solids, [&](int c) {
        ColliderRecord& r = _colliders[static_cast<size_t>(c)];
        if (!r.collider || r.body != slot || r.collider->IsTrigger()) return true;
        r.dirty = false;
        r.version = r.collider->GetTransform()->ChangeVersion();
        if (!MakeShape(r, !kinematic)) return false;  // kept: it may get a shape later
        btTransform pose = ColliderPose(r);
        r.localPosition = inverse * (Gl(pose.getOrigin()) - bodyWorld.position);
        r.localRotation = inverse * Gl(pose.getRotation());
        totalVolume += r.volume;
        return false;
    });
    b.parts.clear();
    for (int c : b.solids)
        if (_colliders[static_cast<size_t>(c)].shape) b.parts.push_back(c);

    // Centre of mass and inertia from the shapes, each weighing its share of the volume.
    Vector3 com(0);
    if (rb._customCenter) {
        com = rb._centerOfMass * bodyWorld.scale;
    } else if (!b.parts.empty()) {
        for (int c : b.parts) {
            const ColliderRecord& r = _colliders[static_cast<size_t>(c)];
            float w = totalVolume > 0 ? r.volume / totalVolume : 1.0f / static_cast<float>(b.parts.size());
            com += r.localPosition * w;
        }
    }
    const float mass = rb._mass;
    Vector3 inertia(0);
    for (int c : b.parts) {
        const ColliderRecord& r = _colliders[static_cast<size_t>(c)];
        float share = totalVolume > 0 ? r.volume / totalVolume : 1.0f / static_cast<float>(b.parts.size());
        btVector3 local;
        r.shape->calculateLocalInertia(mass * share, local);
        Vector3 d = r.localPosition - com;
        inertia += Gl(local) + mass * share * Vector3(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y);
    }
    if (b.parts.empty()) inertia = Vector3(mass);
    if (rb._customInertia) inertia = rb._inertia;
    b.com = com;
    b.inertia = inertia;

    btCollisionShape* shape = nullptr;
    if (b.parts.size() == 1) {
        const ColliderRecord& r = _colliders[static_cast<size_t>(b.parts[0])];
        bool centred = glm::length(r.localPosition - com) < 1e-6f &&
                       std::fabs(std::fabs(glm::dot(r.localRotation, Quaternion(1, 0, 0, 0))) - 1) < 1e-6f;
        if (centred) shape = r.shape.get();
    }
    if (!shape && !b.parts.empty()) {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.parts.size()));
        for (int c : b.parts) {
            const ColliderRecord& r = _colliders[static_cast<size_t>(c)];
            b.compound->addChildShape(btTransform(Bt(r.localRotation), Bt(r.localPosition - com)), r.shape.get());
        }
        shape = b.compound.get();
    }
    if (!shape) {
        b.empty = std::make_unique<btEmptyShape>();
        shape = b.empty.get();
    }

    btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0.0f : mass, nullptr, shape,
                                                  kinematic ? btVector3(0, 0, 0) : Bt(inertia));
    info.m_startWorldTransform = BodyPose(b);
    if (!b.parts.empty()) {
        const Collider& first = *_colliders[static_cast<size_t>(b.parts[0])].collider;
        info.m_friction = first.Friction();
        info.m_restitution = first.Bounciness();
    }
    info.m_linearDamping = 1 - std::exp(-std::max(rb._drag, 0.0f));
    info.m_angularDamping = 1 - std::exp(-std::max(rb._angularDrag, 0.0f));
    info.m_linearSleepingThreshold = LINEAR_SLEEP;
    info.m_angularSleepingThreshold = ANGULAR_SLEEP;
    b.body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *b.body;
    body.setUserIndex(-1);
    body.setUserIndex2(slot);
    // The collider of a body of one shape, without a look at the body's record (-2: a compound).
    body.setUserIndex3(b.parts.empty() ? -1 : (b.compound ? -2 : b.parts[0]));
    if (kinematic) {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setActivationState(DISABLE_DEACTIVATION);
    }
    const uint32_t k = rb._constraints;
    using namespace RigidbodyConstraints;
    body.setLinearFactor(btVector3((k & FreezePositionX) ? 0 : 1, (k & FreezePositionY) ? 0 : 1, (k & FreezePositionZ) ? 0 : 1));
    body.setAngularFactor(btVector3((k & FreezeRotationX) ? 0 : 1, (k & FreezeRotationY) ? 0 : 1, (k & FreezeRotationZ) ? 0 : 1));
    if (!rb._useGravity) body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // The gyroscopic term, ω × Iω, is zero for a body turning alike about every axis (a cube,
    // a sphere): Bullet's implicit solve of it is left out for those.
    const float most = std::max({inertia.x, inertia.y, inertia.z}), least = std::min({inertia.x, inertia.y, inertia.z});
    if (most - least <= 1e-6f * most) body.setFlags(body.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    b.layer = rb.GetSceneObject()->GetLayer();
    _world->addRigidBody(&body);
    b.inWorld = true;
    _queryTreeDirty = true;
    body.setGravity(rb._useGravity ? Bt(gravity) : btVector3(0, 0, 0));
    if (!kinematic) {
        body.setLinearVelocity(Bt(velocity) * body.getLinearFactor());
        body.setAngularVelocity(Bt(angular) * body.getAngularFactor());
    }
    b.wasKinematic = kinematic;
    b.version = rb.GetTransform()->ChangeVersion();
    b.dirty = false;
    DropJointsOf(slot);  // joints hold this body's new frame from their next build
}

void PhysicsWorld::RebuildOwnObject(int slot) {
    ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    r.dirty = false;
    const bool needsOwn = r.collider->IsTrigger() || r.body < 0;
    RemoveOwnObject(r);
    if (!needsOwn) return;
    const bool kinematicBody = r.body >= 0;
    if (!MakeShape(r, false)) return;
    if (!_spareObjects.empty()) {
        // One put away: made fresh in place (its memory kept).
        r.object = std::move(_spareObjects.back());
        _spareObjects.pop_back();
        btCollisionObject* o = r.object.get();
        o->~btCollisionObject();
        new (o) btCollisionObject();
    } else {
        r.object = std::make_unique<btCollisionObject>();
    }
    btCollisionObject& o = *r.object;
    o.setCollisionShape(r.shape.get());
    o.setWorldTransform(ColliderPose(r));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (kinematicBody) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (r.collider->IsTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    // Objects that follow a body stay awake; static ones sleep (Bullet skips them until moved).
    o.setActivationState(kinematicBody ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    o.setFriction(r.collider->Friction());
    o.setRestitution(r.collider->Bounciness());
    o.setUserIndex(slot);
    o.setUserIndex2(r.body);
    r.layer = r.collider->GetSceneObject()->GetLayer();
    r.version = r.collider->GetTransform()->ChangeVersion();
    _world->addCollisionObject(&o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    r.inWorld = true;
    _queryTreeDirty = true;
    if (!kinematicBody) WakeBodiesAround(o);  // a static collider enabled (or resized) onto a sleeping body
}

void PhysicsWorld::RebuildJoint(int slot) {
    JointRecord& jr = _joints[static_cast<size_t>(slot)];
    jr.dirty = false;
    if (jr.constraint) _world->removeConstraint(jr.constraint.get());
    jr.constraint.reset();
    jr.bodyA = jr.bodyB = -1;
    Joint& j = *jr.joint;
    if (j._broken) return;
    Rigidbody* own = j.GetComponent<Rigidbody>();
    if (!own || own->_slot < 0 || !_bodies[static_cast<size_t>(own->_slot)].body) {
        if (!jr.warned) Log::Warning(std::string(j.TypeName()) + " on '" + j.GetSceneObject()->GetName() + "' needs an active Rigidbody on its object");
        jr.warned = true;
        return;
    }
    Rigidbody* other = j.ConnectedBody();
    if (other && (other->_slot < 0 || !_bodies[static_cast<size_t>(other->_slot)].body)) return;  // waits for it
    if (other == own) other = nullptr;
    jr.bodyA = own->_slot;
    jr.bodyB = other ? other->_slot : -1;
    BodyRecord& a = _bodies[static_cast<size_t>(jr.bodyA)];
    btRigidBody& rbA = *a.body;
    btRigidBody& rbB = other ? *_bodies[static_cast<size_t>(jr.bodyB)].body : btTypedConstraint::getFixedBody();

    const Transform& ta = *own->GetTransform();
    const Vector3 anchorWorld = ta.TransformPoint(j._anchor);
    if (j._autoConfigure) j._connectedAnchor = other ? other->GetTransform()->InverseTransformPoint(anchorWorld) : anchorWorld;
    const Vector3 connectedWorld = other ? other->GetTransform()->TransformPoint(j._connectedAnchor) : j._connectedAnchor;
    // The poses the transforms give: a body moved by hand this frame reaches Bullet only after
    // this rebuild (a rope put back in place and hung again at once).
    const btTransform poseA = BodyPose(a);
    const btTransform poseB = other ? BodyPose(_bodies[static_cast<size_t>(jr.bodyB)]) : btTransform::getIdentity();
    const btVector3 pivotA = poseA.inverse() * Bt(anchorWorld);
    const btVector3 pivotB = poseB.inverse() * Bt(connectedWorld);
    Vector3 axisWorld = ta.TransformDirection(glm::length(j._axis) > 1e-6f ? glm::normalize(j._axis) : Vector3(1, 0, 0));
    const btVector3 axisA = poseA.getBasis().inverse() * Bt(axisWorld);
    const btVector3 axisB = poseB.getBasis().inverse() * Bt(axisWorld);

    std::unique_ptr<btTypedConstraint> c;
    switch (j.GetKind()) {
        case Joint::Kind::Hinge: {
            auto& h = static_cast<HingeJoint&>(j);
            auto hinge = std::make_unique<btHingeConstraint>(rbA, rbB, pivotA, pivotB, axisA, axisB);
            if (h._useLimits) hinge->setLimit(glm::radians(h._limits.min), glm::radians(h._limits.max));
            if (h._useMotor)
                hinge->enableAngularMotor(true, glm::radians(h._motor.targetVelocity), h._motor.force * Time::FixedDeltaTime());
            c = std::move(hinge);
            break;
        }
        case Joint::Kind::Spring: break;  // applied as forces before every step
        case Joint::Kind::Fixed: {
            btTransform frameA(btQuaternion::getIdentity(), pivotA);
            btTransform frameB = poseB.inverse() * poseA * frameA;
            c = std::make_unique<btFixedConstraint>(rbA, rbB, frameA, frameB);
            break;
        }
        case Joint::Kind::Character: {
            auto& cj = static_cast<CharacterJoint&>(j);
            btVector3 x = axisA.normalized();
            btVector3 swing = poseA.getBasis().inverse() * Bt(ta.TransformDirection(cj._swingAxis));
            btVector3 y = swing - x * x.dot(swing);
            if (y.length2() < 1e-8f) y = std::fabs(x.y()) < 0.9f ? btVector3(0, 1, 0) - x * x.y() : btVector3(1, 0, 0) - x * x.x();
            y.normalize();
            btVector3 z = x.cross(y);
            btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
            btTransform frameA(basis, pivotA);
            btTransform frameB = poseB.inverse() * poseA * frameA;
            frameB.setOrigin(pivotB);
            auto cone = std::make_unique<btConeTwistConstraint>(rbA, rbB, frameA, frameB);
            cone->setLimit(glm::radians(std::max(cj._swing2Limit, 0.0f)), glm::radians(std::max(cj._swing1Limit, 0.0f)),
                           glm::radians(std::max(cj._twistLimit, 0.0f)));
            c = std::move(cone);
            break;
        }
    }
    if (!c) return;
    c->setOverrideNumSolverIterations(JOINT_SOLVER_ITERATIONS);
    if (!j._enablePreprocessing) {
        // Softened rows: a small constraint-force mixing on every row Bullet lets us set.
        constexpr btScalar SOFT_CFM = 1e-4f;
        if (j.GetKind() == Joint::Kind::Fixed) {
            for (int axis = 0; axis < 6; ++axis) c->setParam(BT_CONSTRAINT_CFM, SOFT_CFM, axis);
        } else {
            c->setParam(BT_CONSTRAINT_CFM, SOFT_CFM, -1);
        }
    }
    float limit = std::min(j._breakForce, j._breakTorque);
    if (std::isfinite(limit)) c->setBreakingImpulseThreshold(std::max(limit, 0.0f) * Time::FixedDeltaTime());
    _world->addConstraint(c.get(), !j._enableCollision);
    rbA.activate(true);
    if (other) rbB.activate(true);
    jr.constraint = std::move(c);
}

void PhysicsWorld::Flush() {
    if (!_anyDirty && !_topologyDirty) return;
    if (_topologyDirty) {
        _topologyDirty = false;
        ResolveAttachments();
    }
    _anyDirty = false;
    for (size_t i = 0; i < _bodies.size(); ++i)
        if (_bodies[i].rb && _bodies[i].dirty) RebuildBody(static_cast<int>(i));
    for (size_t i = 0; i < _colliders.size(); ++i) {
        ColliderRecord& r = _colliders[i];
        if (!r.collider || !r.dirty) continue;
        if (r.body >= 0 && !r.collider->IsTrigger()) {
            r.dirty = false;
            RemoveOwnObject(r);  // it is part of its body's shape
            continue;
        }
        RebuildOwnObject(static_cast<int>(i));
    }
    for (size_t i = 0; i < _joints.size(); ++i)
        if (_joints[i].joint && _joints[i].dirty) RebuildJoint(static_cast<int>(i));
    _anyBounces = false;
    const btCollisionObjectArray& all = _world->getCollisionObjectArray();
    for (int i = 0; i < all.size() && !_anyBounces; ++i) _anyBounces = all[i]->getRestitution() > 0;
    // Many objects entered at once (a scene built): rebalance the broad phase's trees, which
    // grew by insertion, so queries and the step walk short paths.
    const int objects = _world->getNumCollisionObjects();
    if (objects - _objectsAtRebalance >= 32 && objects - _objectsAtRebalance >= _objectsAtRebalance / 4) {
        _broadphase->optimize();
        _objectsAtRebalance = objects;
    }
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsWorld::Sync() {
    Flush();
    for (size_t i = 0; i < _bodies.size(); ++i) {
        BodyRecord& b = _bodies[i];
        if (!b.rb || !b.body) continue;
        btRigidBody& body = *b.body;
        const int layer = b.rb->GetSceneObject()->GetLayer();
        if (layer != b.layer) {
            b.layer = layer;
            _world->removeRigidBody(&body);
            _world->addRigidBody(&body);
            body.setGravity(b.rb->_useGravity ? Bt(gravity) : btVector3(0, 0, 0));
        }
        // Colliders of the body moved against it, or scaled: a new shape.
        for (int c : b.solids) {
            ColliderRecord& r = _colliders[static_cast<size_t>(c)];
            uint64_t v = r.collider->GetTransform()->ChangeVersion();
            if (v == r.version) continue;
            r.version = v;
            const Transform& t = *r.collider->GetTransform();
            const auto& bw = b.rb->GetTransform()->WorldPlacement();
            btTransform pose = ColliderPose(r);
            Quaternion inv = glm::inverse(bw.rotation);
            Vector3 lp = inv * (Gl(pose.getOrigin()) - bw.position);
            Quaternion lr = inv * Gl(pose.getRotation());
            if (glm::length(lp - r.localPosition) > 1e-5f || std::fabs(std::fabs(glm::dot(lr, r.localRotation)) - 1) > 1e-6f ||
                glm::length(t.LossyScale() - r.scale) > 1e-6f)
                b.dirty = _anyDirty = true;
        }
        if (b.dirty) continue;
        const uint64_t v = b.rb->GetTransform()->ChangeVersion();
        if (v != b.version) {
            b.version = v;
            btTransform pose = BodyPose(b);
            if (b.rb->_isKinematic) {
                body.setWorldTransform(pose);  // travels there during the step
            } else {
                body.setWorldTransform(pose);
                body.setInterpolationWorldTransform(pose);
                body.activate(true);
            }
            _world->updateSingleAabb(&body);
        }
    }
    Flush();
    for (size_t i = 0; i < _colliders.size(); ++i) {
        ColliderRecord& r = _colliders[i];
        if (!r.collider || !r.object) continue;
        const int layer = r.collider->GetSceneObject()->GetLayer();
        if (layer != r.layer) {
            r.layer = layer;
            _world->removeCollisionObject(r.object.get());
            _world->addCollisionObject(r.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        }
        const uint64_t v = r.collider->GetTransform()->ChangeVersion();
        if (v == r.version && r.body < 0) continue;
        if (v != r.version && glm::length(r.collider->GetTransform()->LossyScale() - r.scale) > 1e-6f) {
            RebuildOwnObject(static_cast<int>(i));
            continue;
        }
        r.version = v;
        r.object->setWorldTransform(ColliderPose(r));
        _world->updateSingleAabb(r.object.get());
        if (r.body < 0) {
            // A static collider moved by hand: Bullet never tests a sleeping body against a
            // static object, so what it now reaches wakes up.
            _queryTreeDirty = true;
            WakeBodiesAround(*r.object);
        }
    }
}

void PhysicsWorld::WakeBodiesAround(const btCollisionObject& o) {
    const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (!proxy) return;
    struct Wake final : btDbvt::ICollide {
        void Process(const btDbvtNode* leaf) override {
            auto* other = static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject);
            btRigidBody* body = btRigidBody::upcast(other);
            if (body && !body->isStaticOrKinematicObject() && !body->isActive()) body->activate(true);
        }
    } wake;
    const btDbvtVolume volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    for (btDbvt& tree : _broadphase->m_sets) tree.collideTVNoStackAlloc(tree.m_root, volume, _overlapStack, wake);
}

// Last work before the simulation: sync, apply queued moves, note velocities, then springs. The
// springs come at the end because their forces are meant for the step that follows.
void PhysicsWorld::PreStep() {
    Sync();
    for (auto& b : _bodies) {
        if (!b.rb || !b.body) continue;
        btRigidBody& body = *b.body;
        if (b.hasMovePosition || b.hasMoveRotation) {
            btTransform pose = body.getWorldTransform();
            const Quaternion rot = b.hasMoveRotation ? b.moveRotation : Gl(pose.getRotation());
            // Only a rotation was queued: the object's origin is recovered from the centre of mass
            // so that the object turns about its origin. With com (0, 1, 0), the centre swings
            // round while the origin stays put.
            const Vector3 objectPos =
                b.hasMovePosition ? b.movePosition : Gl(pose.getOrigin()) - Gl(pose.getRotation()) * b.com;
            btTransform target(Bt(rot), Bt(objectPos + rot * b.com));
            body.setWorldTransform(target);
            // A kinematic body keeps its old interpolation pose and so gains a velocity for this
            // step; a dynamic one is simply put there.
            if (!b.rb->_isKinematic) {
                body.setInterpolationWorldTransform(target);
                body.activate(true);
            }
        }
        // By the time contacts are reported the solver has changed the velocities, so
        // DispatchContacts needs these to tell how fast two bodies met.
        b.velocityBefore = Gl(body.getLinearVelocity());
        b.angularBefore = Gl(body.getAngularVelocity());
    }
    ApplySprings();
}

void PhysicsWorld::Step() {
    const float dt = Time::FixedDeltaTime();
    // Zero substeps makes Bullet run a single step of exactly dt, without saving up time or
    // interpolating. A paused clock with dt 0 skips the simulation.
    if (dt > 0) _world->stepSimulation(dt, 0, dt);
    CheckBrokenJoints();
    // The bodies' new placements into their transforms.
    for (auto& b : _bodies) {
        if (!b.rb || !b.body) continue;
        const bool moved = b.hasMovePosition || b.hasMoveRotation;
        b.hasMovePosition = b.hasMoveRotation = false;
        // A kinematic body is written back only after a queued move, since otherwise its transform
        // is the source. A dynamic one is skipped while asleep, because its pose has not changed.
        if (b.rb->_isKinematic ? !moved : !b.body->isActive()) continue;
        const btTransform& pose = b.body->getWorldTransform();
        const Quaternion rot = glm::normalize(Gl(pose.getRotation()));
        Transform& t = *b.rb->GetTransform();
        // The inverse of BodyPose: from the centre of mass back to the object's origin.
        t.SetPositionAndRotation(Gl(pose.getOrigin()) - rot * b.com, rot);
        // Without the new stamps here and on the colliders, the next Sync would take the
        // simulation's own result for a move by hand and wake the body on each step.
        b.version = t.ChangeVersion();
        for (int c : b.solids) _colliders[static_cast<size_t>(c)].version = _colliders[static_cast<size_t>(c)].collider->GetTransform()->ChangeVersion();
    }
}

void PhysicsWorld::ApplySprings() {
    // Springs are forces integrated explicitly: stiffer than the step can follow they blow up
    // (a jelly's centre pulled by a hundred springs). Each body's springs together are held to
    // what its mass follows stably at this step: a spring at that limit acts as the stiffest
    // (and most damped) it can be.
    bool anySpring = false;
    for (auto& jr : _joints) {
        if (!jr.joint || jr.joint->GetKind() != Joint::Kind::Spring || jr.joint->_broken) continue;
        if (!anySpring) _springCount.assign(_bodies.size(), 0);
        anySpring = true;
        auto& sj = static_cast<SpringJoint&>(*jr.joint);
        if (Rigidbody* own = sj.GetComponent<Rigidbody>(); own && own->_slot >= 0) ++_springCount[static_cast<size_t>(own->_slot)];
        if (Rigidbody* other = sj.ConnectedBody(); other && other->_slot >= 0) ++_springCount[static_cast<size_t>(other->_slot)];
    }
    if (!anySpring) return;
    const float dt = Time::FixedDeltaTime();
    auto share = [&](const btRigidBody* body, const Rigidbody* rb) {
        // The mass per spring on this body (a fixed or kinematic body takes any pull).
        if (!body || body->getInvMass() <= 0) return std::numeric_limits<float>::infinity();
        const uint32_t n = std::max<uint32_t>(1, _springCount[static_cast<size_t>(rb->_slot)]);
        return 1.0f / body->getInvMass() / static_cast<float>(n);
    };
    for (auto& jr : _joints) {
        if (!jr.joint || jr.joint->GetKind() != Joint::Kind::Spring || jr.joint->_broken) continue;
        auto& sj = static_cast<SpringJoint&>(*jr.joint);
        Rigidbody* own = sj.GetComponent<Rigidbody>();
        btRigidBody* a = own ? BodyOf(*own) : nullptr;
        if (!a) continue;
        Rigidbody* other = sj.ConnectedBody();
        btRigidBody* b = other && other != own ? BodyOf(*other) : nullptr;
        if (other && other != own && !b) continue;
        if (jr.dirty) {
            jr.dirty = false;
            const Vector3 anchorWorld = own->GetTransform()->TransformPoint(sj._anchor);
            if (sj._autoConfigure)
                sj._connectedAnchor = b ? other->GetTransform()->InverseTransformPoint(anchorWorld) : anchorWorld;
        }
        const btVector3 pa = Bt(own->GetTransform()->TransformPoint(sj._anchor));
        const btVector3 pb = Bt(b ? other->GetTransform()->TransformPoint(sj._connectedAnchor) : sj._connectedAnchor);
        btVector3 d = pb - pa;
        const float length = d.length();
        float stretch = 0;
        if (length > sj.MaxDistance() + sj.Tolerance()) stretch = length - sj.MaxDistance();
        else if (length < sj.MinDistance() - sj.Tolerance()) stretch = length - sj.MinDistance();
        if (stretch == 0 || length < 1e-6f) continue;
        const btVector3 dir = d / length;
        const btVector3 ra = pa - a->getCenterOfMassPosition();
        btVector3 va = a->getVelocityInLocalPoint(ra), vb(0, 0, 0);
        btVector3 rbv(0, 0, 0);
        if (b) {
            rbv = pb - b->getCenterOfMassPosition();
            vb = b->getVelocityInLocalPoint(rbv);
        }
        const float speed = (vb - va).dot(dir);
        const float mass = std::min(share(a, own), b ? share(b, other) : std::numeric_limits<float>::infinity());
        constexpr float STABLE_STIFFNESS = 0.5f;  // k dt² / m: the spring's step stays far from unstable
        constexpr float STABLE_DAMPING = 0.5f;    // c dt / m
        const float spring = std::min(sj.Spring(), STABLE_STIFFNESS * mass / (dt * dt));
        const float damper = std::min(sj.Damper(), STABLE_DAMPING * mass / dt);
        const float force = spring * stretch + damper * speed;
        if (std::fabs(force) > sj.BreakForce()) {
            sj._broken = true;
            Destroy(&sj);
            continue;
        }
        a->applyForce(dir * force, ra);
        a->activate(true);
        if (b) {
            b->applyForce(-dir * force, rbv);
            b->activate(true);
        }
    }
}

void PhysicsWorld::CheckBrokenJoints() {
    for (auto& jr : _joints) {
        // Bullet disables a constraint when its impulse passes the breaking threshold, so a
        // disabled one here is a broken joint. The constraint leaves the world before the
        // component is destroyed.
        if (!jr.joint || !jr.constraint || jr.constraint->isEnabled()) continue;
        _world->removeConstraint(jr.constraint.get());
        jr.constraint.reset();
        jr.joint->_broken = true;
        Destroy(jr.joint);
    }
}

// The current angle in degrees, or 0 while the hinge has no constraint.
float PhysicsWorld::HingeAngle(const HingeJoint& j) const {
    if (j._slot < 0) return 0;
    const auto* c = dynamic_cast<btHingeConstraint*>(_joints[static_cast<size_t>(j._slot)].constraint.get());
    return c ? glm::degrees(const_cast<btHingeConstraint*>(c)->getHingeAngle()) : 0.0f;
}

void PhysicsWorld::SetGravity(const Vector3& g) {
    gravity = g;
    _world->setGravity(Bt(g));
    // Bullet's world call passes over sleeping bodies. This loop reaches them as well and wakes
    // them, or they would hang still under the new gravity.
    for (auto& b : _bodies) {
        if (!b.body || !b.rb->_useGravity) continue;
        b.body->setGravity(Bt(g));
        b.body->activate(true);
    }
}

// Drops all the broad phase's pairs by taking each object out and putting it back, so the filter
// judges each overlap again. It is the costly part of changing the collision rules, which is why
// callers check first that something really changed.
void PhysicsWorld::ReAddAll() {
    for (auto& b : _bodies) {
        if (!b.body || !b.inWorld) continue;
        _world->removeRigidBody(b.body.get());
        _world->addRigidBody(b.body.get());
        // Adding a body may overwrite its gravity with the world's, so the body's own choice is
        // put back.
        b.body->setGravity(b.rb->_useGravity ? Bt(gravity) : btVector3(0, 0, 0));
    }
    for (auto& r : _colliders) {
        if (!r.object || !r.inWorld) continue;
        _world->removeCollisionObject(r.object.get());
        _world->addCollisionObject(r.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("Physics: layers are numbered 0 to 31, not " + std::to_string(a < 0 || a > 31 ? a : b));
        return;
    }
    // Watching one row is enough: the matrix starts symmetric and both rows are changed together.
    const uint32_t before = _layerMatrix[static_cast<size_t>(a)];
    if (collide) {
        _layerMatrix[static_cast<size_t>(a)] |= 1u << b;
        _layerMatrix[static_cast<size_t>(b)] |= 1u << a;
    } else {
        _layerMatrix[static_cast<size_t>(a)] &= ~(1u << b);
        _layerMatrix[static_cast<size_t>(b)] &= ~(1u << a);
    }
    if (_layerMatrix[static_cast<size_t>(a)] != before) ReAddAll();
}

// Pairs are stored by serial with the smaller one first, so (a, b) and (b, a) are one entry. Since
// Remove forgets a collider's pairs, an ignored pair has to be set again after either one is
// disabled and re-enabled.
void PhysicsWorld::SetIgnore(Collider& a, Collider& b, bool ignore) {
    if (a._slot < 0 || b._slot < 0) {
        Log::Warning("Physics::IgnoreCollision: both colliders must be active and enabled");
        return;
    }
    uint32_t sa = _colliders[static_cast<size_t>(a._slot)].serial, sb = _colliders[static_cast<size_t>(b._slot)].serial;
    auto key = std::make_pair(std::min(sa, sb), std::max(sa, sb));
    auto it = std::find(_ignored.begin(), _ignored.end(), key);
    // Already as asked, so the world need not be rebuilt.
    if (ignore == (it != _ignored.end())) return;
    if (ignore) _ignored.push_back(key);
    else _ignored.erase(it);
    ReAddAll();
}

// A trigger on a body carries both indices; its own layer wins over the body's. An object with
// neither index counts as layer 0.
int PhysicsWorld::LayerOf(const btCollisionObject* o) const {
    if (o->getUserIndex() >= 0) return _colliders[static_cast<size_t>(o->getUserIndex())].layer;
    if (o->getUserIndex2() >= 0) return _bodies[static_cast<size_t>(o->getUserIndex2())].layer;
    return 0;
}

// The rule behind the broad phase filter, cheapest tests first. It must read only what is set
// before an object enters the world: the user indices, the layer and the parts.
bool PhysicsWorld::ShouldCollide(const btCollisionObject* a, const btCollisionObject* b) const {
    const int bodyA = a->getUserIndex2(), bodyB = b->getUserIndex2();
    if (bodyA < 0 && bodyB < 0) return false;   // two static colliders
    if (bodyA == bodyB) return false;           // a body and its own triggers
    if (!LayersCollide(LayerOf(a), LayerOf(b))) return false;
    if (!_ignored.empty()) {
        // Serials of the colliders (a body stands for its first collider).
        auto serialOf = [this](const btCollisionObject* o) -> uint32_t {
            // Because part 0 is asked for, ignoring a collider that is not the first part of its
            // body has no effect on the body here.
            int c = ColliderSlotAt(o, 0);
            return c >= 0 ? _colliders[static_cast<size_t>(c)].serial : 0;
        };
        uint32_t sa = serialOf(a), sb = serialOf(b);
        auto key = std::make_pair(std::min(sa, sb), std::max(sa, sb));
        if (std::find(_ignored.begin(), _ignored.end(), key) != _ignored.end()) return false;
    }
    return true;
}

bool PhysicsWorld::IsCompound(const btCollisionObject* o) const {
    return o->getUserIndex() < 0 && o->getUserIndex2() >= 0 && o->getUserIndex3() == -2;
}

int PhysicsWorld::ColliderSlotAt(const btCollisionObject* o, int part) const {
    if (o->getUserIndex() >= 0) return o->getUserIndex();
    const int body = o->getUserIndex2();
    if (body < 0) return -1;
    if (o->getUserIndex3() != -2) return o->getUserIndex3();
    const BodyRecord& b = _bodies[static_cast<size_t>(body)];
    if (b.parts.empty()) return -1;
    if (!b.compound) return b.parts[0];
    return part >= 0 && part < static_cast<int>(b.parts.size()) ? b.parts[static_cast<size_t>(part)] : -1;
}

// Hooks can destroy colliders while events are still waiting. A slot may by then be empty or hold
// a newcomer; the serial tells the newcomer apart, so null comes back for both.
Collider* PhysicsWorld::Live(int slot, uint32_t serial) const {
    if (slot < 0 || slot >= static_cast<int>(_colliders.size())) return nullptr;
    const ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    if (!r.collider || r.serial != serial || r.collider->IsDestroyed()) return nullptr;
    return r.collider;
}

// ---------------------------------------------------------------------------------------------
// Contacts

void PhysicsWorld::CollectContacts() {
    ++_contactStep;  // what listens is looked at once per collider and step
    _previous.swap(_pairs);
    _previousData.swap(_data);
    _previousOrder.swap(_order);
    _pairs.clear();
    _data.clear();
    const int manifolds = _dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = _dispatcher->getManifoldByIndexInternal(m);
        const int n = manifold->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        const bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
        const size_t first = _pairs.size();
        // The pair of colliders a point belongs to; the same for every point of the manifold
        // unless a side is a compound body, then looked up per point.
        auto pairOf = [&](const btManifoldPoint& pt, bool& swap) -> ContactPair* {
            const int c0 = ColliderSlotAt(o0, pt.m_index0), c1 = ColliderSlotAt(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0 || c0 == c1) return nullptr;
            const uint32_t s0 = _hot[static_cast<size_t>(c0)].serial, s1 = _hot[static_cast<size_t>(c1)].serial;
            swap = s1 < s0;
            const uint64_t key = swap ? (uint64_t(s1) << 32 | s0) : (uint64_t(s0) << 32 | s1);
            for (size_t i = first; i < _pairs.size(); ++i)
                if (_pairs[i].key == key) return &_pairs[i];
            ContactPair& pair = _pairs.emplace_back();
            pair.key = key;
            pair.a = swap ? c1 : c0;
            pair.b = swap ? c0 : c1;
            pair.serialA = swap ? s1 : s0;
            pair.serialB = swap ? s0 : s1;
            pair.trigger = trigger;
            pair.listens = ListensCached(c0) || ListensCached(c1);
            if (pair.listens) {
                pair.data = static_cast<int>(_data.size());
                ContactData& d = _data.emplace_back();
                d.impulse = Vector3(0);
            }
            return &pair;
        };
        const bool onePair = !IsCompound(o0) && !IsCompound(o1);
        bool known = false, knownSwap = false;
        ContactPair* knownPair = nullptr;
        for (int p = 0; p < n; ++p) {
            const btManifoldPoint& pt = manifold->getContactPoint(p);
            if (pt.getDistance() > (trigger ? TRIGGER_DEPTH : CONTACT_OFFSET)) continue;
            bool swap = knownSwap;
            ContactPair* pair = knownPair;
            if (!known) {
                pair = pairOf(pt, swap);
                if (onePair) known = true, knownPair = pair, knownSwap = swap;
            }
            if (!pair) continue;
            // Nobody hears this pair: its key is enough (to tell when it begins and ends).
            if (!pair->listens) {
                if (onePair) break;
                continue;
            }
            // Bullet's normal points from object 1 towards object 0.
            const Vector3 normal = swap ? -Gl(pt.m_normalWorldOnB) : Gl(pt.m_normalWorldOnB);
            ContactData& d = _data[static_cast<size_t>(pair->data)];
            d.impulse += normal * pt.getAppliedImpulse();
            if (pair->count < Collision::MAX_CONTACTS) {
                const size_t k = static_cast<size_t>(pair->count++);
                d.points[k] = Gl((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                d.normals[k] = normal;
                d.separations[k] = pt.getDistance();
            }
        }
    }
    // Sorted keys (the pairs stay where they are); the same pair may come from several
    // manifolds (compound bodies): merged into its first record.
    _order.clear();
    for (size_t i = 0; i < _pairs.size(); ++i) _order.push_back({_pairs[i].key, static_cast<uint32_t>(i)});
    SortOrder();
    size_t out = 0;
    for (size_t i = 0; i < _order.size(); ++i) {
        if (out > 0 && _order[out - 1].first == _order[i].first) {
            ContactPair& into = _pairs[_order[out - 1].second];
            const ContactPair& from = _pairs[_order[i].second];
            if (into.data >= 0 && from.data >= 0) {
                ContactData& to = _data[static_cast<size_t>(into.data)];
                const ContactData& add = _data[static_cast<size_t>(from.data)];
                to.impulse += add.impulse;
                for (int k = 0; k < from.count && into.count < Collision::MAX_CONTACTS; ++k) {
                    const size_t d = static_cast<size_t>(into.count++);
                    to.points[d] = add.points[static_cast<size_t>(k)];
                    to.normals[d] = add.normals[static_cast<size_t>(k)];
                    to.separations[d] = add.separations[static_cast<size_t>(k)];
                }
            }
            continue;
        }
        _order[out++] = _order[i];
    }
    _order.resize(out);
    // Enter, stay and exit by comparing with the previous step (both in key order).
    _events.clear();
    size_t i = 0, j = 0;
    while (i < _order.size() || j < _previousOrder.size()) {
        if (j == _previousOrder.size() || (i < _order.size() && _order[i].first < _previousOrder[j].first)) {
            const uint32_t index = _order[i++].second;
            if (_pairs[index].listens) _events.push_back({0, static_cast<int>(index)});
        } else if (i == _order.size() || _previousOrder[j].first < _order[i].first) {
            _events.push_back({2, static_cast<int>(_previousOrder[j++].second)});  // an ending pair asks again
        } else {
            const uint32_t index = _order[i++].second;
            if (_pairs[index].listens) _events.push_back({1, static_cast<int>(index)});
            ++j;
        }
    }
}

// The pairs' keys in order, pairs of the same key by index (as std::sort of the (key, index)
// pairs would give). Keys are two serials, and serials are small: a radix sort of 11 bits a
// pass over the bits they use (three passes for serials below 65,536), stable, so equal keys
// keep their index order.
void PhysicsWorld::SortOrder() {
    const size_t n = _order.size();
    if (n < 64) {
        std::sort(_order.begin(), _order.end());
        return;
    }
    uint64_t all = 0;
    for (const auto& o : _order) all |= o.first;
    const uint32_t high = static_cast<uint32_t>(all >> 32), low = static_cast<uint32_t>(all);
    int bits = 1;
    while (bits < 32 && ((high | low) >> bits) != 0) ++bits;
    constexpr int DIGIT = 11;
    const int passes = (2 * bits + DIGIT - 1) / DIGIT;
    // The two serials side by side in 2 × bits bits: the first (higher) one above.
    auto packed = [bits](uint64_t key) { return (key >> 32) << bits | (key & 0xFFFFFFFFu); };
    _orderScratch.resize(n);
    auto* from = &_order;
    auto* to = &_orderScratch;
    std::array<uint32_t, 1u << DIGIT> counts;
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * DIGIT;
        counts.fill(0);
        for (const auto& o : *from) ++counts[(packed(o.first) >> shift) & ((1u << DIGIT) - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (const auto& o : *from) (*to)[counts[(packed(o.first) >> shift) & ((1u << DIGIT) - 1)]++] = o;
        std::swap(from, to);
    }
    if (from != &_order) _order.swap(_orderScratch);
}

namespace {

// Whether any live behaviour of the object could hear a hook (most bodies have none: their
// contacts are then skipped before any hook data is made).
bool Listens(const SceneObject* o) {
    if (!o) return false;
    for (const auto& c : o->Components())
        if (c->IsBehaviour() && c->IsActiveAndEnabled()) return true;
    return false;
}

}  // namespace

bool PhysicsWorld::ListensCached(int slot) {
    Hot& h = _hot[static_cast<size_t>(slot)];
    if (h.listenStamp != _contactStep) {
        const ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
        h.listenStamp = _contactStep;
        const SceneObject* own = r.collider->GetSceneObject();
        const Rigidbody* rb = r.body >= 0 ? _bodies[static_cast<size_t>(r.body)].rb : nullptr;
        h.listens = Listens(own) || (rb && rb->GetSceneObject() != own && Listens(rb->GetSceneObject()));
    }
    return h.listens;
}

void PhysicsWorld::DispatchContacts() {
    if (_dispatching) return;
    _dispatching = true;
    static const char* TRIGGER_HOOKS[3] = {"OnTriggerEntered", "OnTriggerStayed", "OnTriggerExited"};
    static const char* COLLISION_HOOKS[3] = {"OnCollisionEntered", "OnCollisionStayed", "OnCollisionExited"};
    for (size_t e = 0; e < _events.size(); ++e) {
        const Event ev = _events[e];
        const ContactPair& pair = ev.kind == 2 ? _previous[static_cast<size_t>(ev.index)] : _pairs[static_cast<size_t>(ev.index)];
        // A pair of this step knows whether anyone hears it (an ending one asks again).
        if (ev.kind != 2 && !pair.listens) continue;
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? Live(pair.a, pair.serialA) : Live(pair.b, pair.serialB);
            Collider* other = side == 0 ? Live(pair.b, pair.serialB) : Live(pair.a, pair.serialA);
            if (!self || !other) break;  // one of them left: no more hooks for this pair
            SceneObject* targets[2] = {self->GetSceneObject(), nullptr};
            if (Rigidbody* rb = AttachedBody(*self); rb && rb->GetSceneObject() != targets[0]) targets[1] = rb->GetSceneObject();
            if (!ListensCached(side == 0 ? pair.a : pair.b)) continue;
            if (pair.trigger) {
                for (SceneObject* target : targets) {
                    if (!target || !Live(side == 0 ? pair.b : pair.a, side == 0 ? pair.serialB : pair.serialA)) continue;
                    World::Get().SendToBehaviours(*target, TRIGGER_HOOKS[ev.kind], [&](Behaviour& b) {
                        if (ev.kind == 0) b.OnTriggerEntered(*other);
                        else if (ev.kind == 1) b.OnTriggerStayed(*other);
                        else b.OnTriggerExited(*other);
                    });
                }
                continue;
            }
            Collision collision;
            collision.collider = other;
            collision.rigidbody = AttachedBody(*other);
            const float sign = side == 0 ? 1.0f : -1.0f;
            const std::vector<ContactData>& data = ev.kind == 2 ? _previousData : _data;
            const ContactData* d = pair.data >= 0 ? &data[static_cast<size_t>(pair.data)] : nullptr;
            collision.impulse = d ? d->impulse * sign : Vector3(0);
            collision.contactCount = ev.kind == 2 || !d ? 0 : pair.count;
            for (int k = 0; k < collision.contactCount; ++k) {
                ContactPoint& cp = collision.contacts[static_cast<size_t>(k)];
                cp.point = d->points[static_cast<size_t>(k)];
                cp.normal = d->normals[static_cast<size_t>(k)] * sign;
                cp.separation = d->separations[static_cast<size_t>(k)];
                cp.thisCollider = self;
                cp.otherCollider = other;
            }
            // Velocities as they were before the step resolved the contact.
            auto velocityAt = [this](Collider& c, const Vector3& at) {
                Rigidbody* rb = AttachedBody(c);
                if (!rb || rb->_slot < 0 || !_bodies[static_cast<size_t>(rb->_slot)].body) return Vector3(0);
                const BodyRecord& b = _bodies[static_cast<size_t>(rb->_slot)];
                return b.velocityBefore + glm::cross(b.angularBefore, at - Gl(b.body->getCenterOfMassPosition()));
            };
            const Vector3 at = collision.contactCount > 0 ? collision.contacts[0].point : self->GetTransform()->Position();
            collision.relativeVelocity = velocityAt(*other, at) - velocityAt(*self, at);
            for (SceneObject* target : targets) {
                if (!target || !Live(side == 0 ? pair.b : pair.a, side == 0 ? pair.serialB : pair.serialA)) continue;
                World::Get().SendToBehaviours(*target, COLLISION_HOOKS[ev.kind], [&](Behaviour& b) {
                    if (ev.kind == 0) b.OnCollisionEntered(collision);
                    else if (ev.kind == 1) b.OnCollisionStayed(collision);
                    else b.OnCollisionExited(collision);
                });
            }
        }
    }
    _dispatching = false;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool PhysicsWorld::Passes(const btCollisionObject* o, uint32_t mask, QueryTriggerInteraction triggers) const {
    if (!((mask >> LayerOf(o)) & 1u)) return false;
    if (!o->hasContactResponse()) {
        // UseGlobal defers to the world's queriesHitTriggers switch, while an explicit choice
        // overrides it.
        const bool hit = triggers == QueryTriggerInteraction::Collide ||
                         (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
        if (!hit) return false;
    }
    return true;
}

void PhysicsWorld::FillHit(RaycastHit& hit, const btCollisionObject* o, int part, int triangle, const btVector3& point,
                           const btVector3& normal, float distance) const {
    hit.point = Gl(point);
    hit.normal = Gl(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    const int slot = ColliderSlotAt(o, part);
    hit.collider = slot >= 0 ? _colliders[static_cast<size_t>(slot)].collider : nullptr;
    // The number means a triangle only when the object is the mesh itself and not convex. For a
    // body it is the child's number, so -1 is reported.
    const bool mesh = hit.collider && hit.collider->GetKind() == Collider::Kind::Mesh &&
                      !static_cast<const MeshCollider*>(hit.collider)->Convex() && o->getUserIndex() >= 0;
    hit.triangleIndex = mesh ? triangle : -1;
}

namespace {

struct RayFilterBase {
    const PhysicsWorld* world;
    uint32_t mask;
    QueryTriggerInteraction triggers;
};

// Compound children and mesh triangles both report through the shape info: for a body's
// compound the "triangle" is the child's number.
int PartOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

// Keeps the last hit accepted. Bullet skips hits beyond m_closestHitFraction, so lowering it on
// each hit makes the last one the nearest.
struct ClosestRay final : btCollisionWorld::RayResultCallback {
    ClosestRay(const PhysicsWorld& w, const PhysicsWorld* self, uint32_t m, QueryTriggerInteraction t)
        : world(w), owner(self), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        // Bullet reports some normals in the object's frame; those are turned by the object's
        // rotation to give world normals.
        normal = normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        part = PartOf(r.m_localShapeInfo);
        return r.m_hitFraction;
    }
    const PhysicsWorld& world;
    const PhysicsWorld* owner;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    btVector3 normal{0, 0, 0};
    int part = -1;
};

struct ClosestSweep final : btCollisionWorld::ConvexResultCallback {
    ClosestSweep(const PhysicsWorld& w, uint32_t m, QueryTriggerInteraction t) : world(w), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        // A collider the shape overlaps where it starts is passed over.
        if (startCount > 0) {
            const Collider* c = world.ColliderOf(world.ColliderSlotAt(r.m_hitCollisionObject, PartOf(r.m_localShapeInfo)));
            if (std::find(start, start + startCount, c) != start + startCount) return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        normal = normalInWorld ? r.m_hitNormalLocal : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        part = PartOf(r.m_localShapeInfo);
        return r.m_hitFraction;
    }
    const PhysicsWorld& world;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    const btCollisionObject* object = nullptr;
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    int part = -1;
    Collider* const* start = nullptr;
    int startCount = 0;
};

// Every collider the swept shape meets, each once at its nearest, the nearest `capacity` kept.
struct AllSweep final : btCollisionWorld::ConvexResultCallback {
    AllSweep(const PhysicsWorld& w, uint32_t m, QueryTriggerInteraction t) : world(w), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        const int slot = world.ColliderSlotAt(r.m_hitCollisionObject, PartOf(r.m_localShapeInfo));
        Collider* c = world.ColliderOf(slot);
        if (!c) return m_closestHitFraction;
        if (std::find(start, start + startCount, c) != start + startCount) return m_closestHitFraction;
        const float distance = r.m_hitFraction * maxDistance;
        const btVector3 normal =
            normalInWorld ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        int at = -1;
        for (int i = 0; i < count; ++i)
            if (results[i].collider == c) at = i;
        if (at >= 0 && results[at].distance <= distance) return m_closestHitFraction;
        if (at < 0) {
            if (count < capacity) {
                at = count++;
            } else {
                int farthest = 0;
                for (int i = 1; i < count; ++i)
                    if (results[i].distance > results[farthest].distance) farthest = i;
                if (distance >= results[farthest].distance) return m_closestHitFraction;
                at = farthest;
            }
        }
        const int part = PartOf(r.m_localShapeInfo);
        world.MakeHit(results[at], r.m_hitCollisionObject, part, part, r.m_hitPointLocal, normal, distance);
        // The fraction stays where it was: later objects are still reported.
        return m_closestHitFraction;
    }
    const PhysicsWorld& world;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    RaycastHit* results = nullptr;
    int capacity = 0;
    int count = 0;
    float maxDistance = 0;
    Collider* const* start = nullptr;
    int startCount = 0;
};

struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
    OverlapCollector(const PhysicsWorld& w, Collider** out, int cap) : world(w), results(out), capacity(cap) {}
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override {
        // Bullet may report points that are near but not touching; those are no overlap. The
        // returned value has no use here.
        if (cp.getDistance() > 0) return 0;
        // The query's own object is the one with no user index at all.
        const bool aIsQuery = a->getCollisionObject()->getUserIndex() < 0 && a->getCollisionObject()->getUserIndex2() < 0;
        const btCollisionObject* o = aIsQuery ? b->getCollisionObject() : a->getCollisionObject();
        int part = aIsQuery ? indexB : indexA;
        // A compound reports its child through the wrapper chain's index.
        const btCollisionObjectWrapper* w = aIsQuery ? b : a;
        if (w->m_index >= 0) part = w->m_index;
        int slot = world.ColliderSlotAt(o, part);
        if (slot < 0) return 0;
        Collider* c = world.ColliderOf(slot);
        // One collider can report many points, or many triangles, and must be listed once.
        for (int i = 0; i < count; ++i)
            if (results[i] == c) return 0;
        // Once the array is full, further colliders are dropped without notice.
        if (count < capacity) results[count++] = c;
        return 0;
    }
    const PhysicsWorld& world;
    Collider** results;
    int capacity;
    int count = 0;
};

}  // namespace

// Shared by the filters above: the collision object behind a proxy passes the mask and the
// trigger rule.
static bool PassesProxy(const PhysicsWorld& world, btBroadphaseProxy* proxy, uint32_t mask, QueryTriggerInteraction t) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return world.QueryPasses(o, mask, t);
}

bool ClosestRay::needsCollision(btBroadphaseProxy* proxy) const { return PassesProxy(world, proxy, mask, triggers); }
bool ClosestSweep::needsCollision(btBroadphaseProxy* proxy) const { return PassesProxy(world, proxy, mask, triggers); }
bool AllSweep::needsCollision(btBroadphaseProxy* proxy) const { return PassesProxy(world, proxy, mask, triggers); }

// Lets the query callbacks, which are not members, reach Passes.
bool PhysicsWorld::QueryPasses(const btCollisionObject* o, uint32_t mask, QueryTriggerInteraction triggers) const {
    return Passes(o, mask, triggers);
}

void PhysicsWorld::MakeHit(RaycastHit& hit, const btCollisionObject* o, int part, int triangle, const btVector3& point,
                           const btVector3& normal, float distance) const {
    FillHit(hit, o, part, triangle, point, normal, distance);
}

// Null for a slot out of range and for one that is free.
Collider* PhysicsWorld::ColliderOf(int slot) const {
    return slot >= 0 && slot < static_cast<int>(_colliders.size()) ? _colliders[static_cast<size_t>(slot)].collider : nullptr;
}

namespace {
// Turns away rays that would spread NaN through the tests or have no direction, and those of no
// length. The direction need not be of unit length here; callers normalise it after this check.
bool RayOk(const Vector3& origin, const Vector3& direction, float& maxDistance) {
    if (!Finite(origin) || !Finite(direction) || glm::length(direction) < 1e-12f || std::isnan(maxDistance) || maxDistance <= 0)
        return false;
    // An infinite length is cut to a finite one, since end points are computed by multiplying with
    // it.
    maxDistance = std::min(maxDistance, FAR_AWAY);
    return true;
}
}  // namespace

namespace {

// Slab test of a ray against a box [mn, mx] (inv: the direction's inverse): the entry
// distance, when it enters before tmax. Branch-free: it runs for every node a ray visits.
inline bool SlabEntry(const btVector3& o, const btVector3& inv, const btVector3& mn, const btVector3& mx, float tmax,
                      float& t) {
    const float x1 = (mn.x() - o.x()) * inv.x(), x2 = (mx.x() - o.x()) * inv.x();
    const float y1 = (mn.y() - o.y()) * inv.y(), y2 = (mx.y() - o.y()) * inv.y();
    const float z1 = (mn.z() - o.z()) * inv.z(), z2 = (mx.z() - o.z()) * inv.z();
    // Along x, from 0 towards a box at 2 to 4, the ray enters at 2 and leaves at 4. The 0 makes a
    // ray that starts inside enter at once, so the box is still visited.
    const float enter = std::max({std::min(x1, x2), std::min(y1, y2), std::min(z1, z2), 0.0f});
    const float leave = std::min({std::max(x1, x2), std::max(y1, y2), std::max(z1, z2), tmax});
    t = enter;
    return enter <= leave;
}

}  // namespace

namespace {

// A ray from the local origin lo along the unit ld against a capsule about `axis` through the
// origin (end spheres' centres at ±half on it): the entry distance and the outward normal, in
// the capsule's frame. The capsule is the union of its cylinder and end spheres, so the ray
// enters it where it first enters one of them. A ray that starts inside misses.
bool RayCapsule(const btVector3& lo, const btVector3& ld, int axis, float radius, float half, float tmax, float& t,
                btVector3& normal) {
    const float r2 = radius * radius;
    const float along = std::clamp(lo[axis], -half, half);
    btVector3 nearestOnAxis(0, 0, 0);
    nearestOnAxis[axis] = along;
    if ((lo - nearestOnAxis).length2() <= r2) return false;
    float best = tmax;
    bool hit = false;
    // The side of the cylinder: the ray and its origin with their axial parts taken out.
    btVector3 dp = ld, mp = lo;
    dp[axis] = 0;
    mp[axis] = 0;
    const float a = dp.length2();
    if (a > 1e-12f) {
        const float b = mp.dot(dp), c = mp.length2() - r2;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float at = (-b - std::sqrt(disc)) / a;
            const float h = lo[axis] + ld[axis] * at;
            if (at >= 0 && at <= best && h >= -half && h <= half) {
                best = at;
                normal = (mp + dp * at) / radius;
                hit = true;
            }
        }
    }
    for (float end : {-half, half}) {
        btVector3 centre(0, 0, 0);
        centre[axis] = end;
        const btVector3 m = lo - centre;
        const float b = m.dot(ld), c = m.length2() - r2;
        if (c <= 0 || b > 0) continue;
        const float disc = b * b - c;
        if (disc < 0) continue;
        const float at = -b - std::sqrt(disc);
        if (at > best) continue;
        best = at;
        normal = (m + ld * at) / radius;
        hit = true;
    }
    if (hit) t = best;
    return hit;
}

// The distances at which a ray (origin o, unit direction d) is within the box [mn, mx]:
// false when it never is within [0, tmax].
bool RaySpan(const btVector3& o, const btVector3& d, const btVector3& mn, const btVector3& mx, float tmax, float& enter,
             float& leave) {
    enter = 0;
    leave = tmax;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-12f) {
            if (o[a] < mn[a] || o[a] > mx[a]) return false;
            continue;
        }
        float n = (mn[a] - o[a]) / d[a], f = (mx[a] - o[a]) / d[a];
        if (n > f) std::swap(n, f);
        enter = std::max(enter, n);
        leave = std::min(leave, f);
        if (enter > leave) return false;
    }
    return true;
}

}  // namespace

bool PhysicsWorld::NarrowRay(const btCollisionObject* o, const btVector3& from, const btVector3& dir, float tmax, float& t,
                             btVector3& normal, int& part) {
    return RayShape(o, o->getCollisionShape(), o->getWorldTransform(), -1, from, dir, tmax, t, normal, part);
}

bool PhysicsWorld::RayShape(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose, int child,
                            const btVector3& from, const btVector3& dir, float tmax, float& t, btVector3& normal,
                            int& part) {
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            // In the box's frame: a ray that starts inside does not hit it.
            const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            const btVector3 lo = pose.invXform(from);
            const btVector3 ld = pose.getBasis().transpose() * dir;
            if (std::fabs(lo.x()) <= half.x() && std::fabs(lo.y()) <= half.y() && std::fabs(lo.z()) <= half.z()) return false;
            float tNear = 0, tFar = tmax;
            int axis = -1;
            float sign = 0;
            for (int a = 0; a < 3; ++a) {
                if (std::fabs(ld[a]) < 1e-12f) {
                    if (lo[a] < -half[a] || lo[a] > half[a]) return false;
                    continue;
                }
                float n = (-half[a] - lo[a]) / ld[a], f = (half[a] - lo[a]) / ld[a];
                float s = -1;
                if (n > f) std::swap(n, f), s = 1;
                if (n > tNear) tNear = n, axis = a, sign = s;
                tFar = std::min(tFar, f);
                if (tNear > tFar) return false;
            }
            if (axis < 0 || tNear > tmax) return false;
            btVector3 ln(0, 0, 0);
            ln[axis] = sign;
            t = tNear;
            normal = pose.getBasis() * ln;
            part = std::max(child, 0);
            return true;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const float r = static_cast<const btSphereShape*>(shape)->getRadius();
            const btVector3 m = from - pose.getOrigin();
            const float b = m.dot(dir), c = m.dot(m) - r * r;
            if (c <= 0) return false;  // starts inside
            if (b > 0) return false;
            const float disc = b * b - c;
            if (disc < 0) return false;
            const float hit = -b - std::sqrt(disc);
            if (hit > tmax) return false;
            t = hit;
            normal = (m + dir * hit) / r;
            part = std::max(child, 0);
            return true;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* capsule = static_cast<const btCapsuleShape*>(shape);
            const btVector3 lo = pose.invXform(from);
            const btVector3 ld = pose.getBasis().transpose() * dir;
            btVector3 ln;
            if (!RayCapsule(lo, ld, capsule->getUpAxis(), capsule->getRadius(), capsule->getHalfHeight(), tmax, t, ln))
                return false;
            normal = pose.getBasis() * ln;
            part = std::max(child, 0);
            return true;
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            // The nearest of its children; the part is the child's number.
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            bool hit = false;
            float best = tmax;
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                float ct;
                btVector3 cn;
                int cp;
                if (RayShape(o, compound->getChildShape(i), pose * compound->getChildTransform(i), i, from, dir, best, ct, cn,
                             cp) &&
                    ct <= best) {
                    best = ct, normal = cn, part = cp, hit = true;
                }
            }
            if (hit) t = best;
            return hit;
        }
        default: {
            // Other shapes (hulls, meshes) through Bullet's own test, on the stretch of the ray
            // within the shape's bounds (a little more on both ends): its tolerances grow with
            // the length of the ray it is given.
            btVector3 mn, mx;
            shape->getAabb(pose, mn, mx);
            const float pad = 1e-3f + 1e-3f * (mx - mn).length();
            float enter, leave;
            if (!RaySpan(from, dir, mn - btVector3(pad, pad, pad), mx + btVector3(pad, pad, pad), tmax, enter, leave))
                return false;
            const btVector3 a = from + dir * enter, z = from + dir * leave;
            const float length = leave - enter;
            if (length <= 0) return false;
            ClosestRay cb(*this, this, ALL_LAYERS_MASK, QueryTriggerInteraction::Collide);
            btTransform ta(btQuaternion::getIdentity(), a), tz(btQuaternion::getIdentity(), z);
            btCollisionWorld::rayTestSingle(ta, tz, const_cast<btCollisionObject*>(o), shape, pose, cb);
            if (!cb.hasHit()) return false;
            t = enter + cb.m_closestHitFraction * length;
            if (t > tmax) return false;
            normal = cb.normal;
            part = child >= 0 ? child : cb.part;
            return true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The nearest-hit raycast's tree of static colliders

void PhysicsWorld::RebuildQueryTree() {
    // Sorts the world's objects into static colliders, which get a tree with copied bounds, and
    // all others, which are listed and have their bounds read at each query. Since bounds are
    // copied, moving a static collider must mark the tree stale.
    _queryTreeDirty = false;
    _queryNodes.clear();
    _queryStatics.clear();
    _queryMoving.clear();
    _queryItems.clear();
    const btCollisionObjectArray& objects = _world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* o = objects[i];
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy) continue;
        // Static colliders have their own object and no body.
        if (o->getUserIndex() >= 0 && o->getUserIndex2() < 0) {
            QueryItem item;
            for (int a = 0; a < 3; ++a) item.mn[a] = proxy->m_aabbMin[a], item.mx[a] = proxy->m_aabbMax[a];
            item.object = o;
            _queryItems.push_back(item);
        } else {
            _queryMoving.push_back(o);
        }
    }
    // Leaves here also because the node count below would wrap round for zero items.
    if (_queryItems.empty()) return;
    // A binary tree with one item per leaf has 2n - 1 nodes: five items make nine.
    _queryNodes.reserve(2 * _queryItems.size() - 1);
    BuildQueryNode(0, static_cast<int>(_queryItems.size()));
    // Filled after the build, because building reorders the items and a leaf refers to its item by
    // the final place.
    for (const QueryItem& item : _queryItems) _queryStatics.push_back(item.object);
}

// Nodes of the items [begin, end), depth first: a node's first child comes right after it.
// Split at the median of the longest side of the items' centres.
int PhysicsWorld::BuildQueryNode(int begin, int end) {
    // The node's place is taken before its children's, so the recursion works with this index and
    // not with a reference into the list.
    const int index = static_cast<int>(_queryNodes.size());
    QueryNode node;
    float* mn = node.box;
    float* mx = node.box + 3;
    float cmn[3], cmx[3];
    for (int a = 0; a < 3; ++a) mn[a] = cmn[a] = BT_LARGE_FLOAT, mx[a] = cmx[a] = -BT_LARGE_FLOAT;
    for (int i = begin; i < end; ++i) {
        const QueryItem& item = _queryItems[static_cast<size_t>(i)];
        for (int a = 0; a < 3; ++a) {
            mn[a] = std::min(mn[a], item.mn[a]);
            mx[a] = std::max(mx[a], item.mx[a]);
            // The sum is twice the centre; halving would not change any comparison.
            const float c = item.mn[a] + item.mx[a];
            cmn[a] = std::min(cmn[a], c);
            cmx[a] = std::max(cmx[a], c);
        }
    }
    // A leaf covers one item and remembers its position, which nth_element no longer changes once
    // the range is down to one.
    if (end - begin == 1) node.object = begin;
    _queryNodes.push_back(node);
    if (end - begin == 1) return index;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (cmx[a] - cmn[a] > cmx[axis] - cmn[axis]) axis = a;
    const int middle = (begin + end) / 2;
    // Needs only the halves separated, not sorted, so a partial ordering is enough. Cutting by
    // count, five items into two and three, keeps the tree balanced even when centres coincide.
    std::nth_element(_queryItems.begin() + begin, _queryItems.begin() + middle, _queryItems.begin() + end,
                     [axis](const QueryItem& x, const QueryItem& y) { return x.mn[axis] + x.mx[axis] < y.mn[axis] + y.mx[axis]; });
    BuildQueryNode(begin, middle);
    const int second = BuildQueryNode(middle, end);
    // Written into the list, as the local node was copied there before its children existed.
    _queryNodes[static_cast<size_t>(index)].second = second;
    return index;
}

namespace {

// A ray's entry into boxes stored as min then max corner (six floats): from the origin along
// the unit direction with its inverse, and per axis which corner's face it meets first.
struct RayEntry {
    float o[3], inv[3];
    int near[3], far[3];
    RayEntry(const btVector3& from, const btVector3& invDir) {
        for (int a = 0; a < 3; ++a) {
            o[a] = from[a];
            inv[a] = invDir[a];
            // Running towards -x the ray meets the maximum face first, index 3, and leaves through
            // index 0. Deciding this once per ray saves a comparison per axis in each box.
            near[a] = invDir[a] < 0 ? 3 + a : a;
            far[a] = invDir[a] < 0 ? a : 3 + a;
        }
    }
    // The distance at which the ray enters the box, when it does before tmax.
    bool Enter(const float* box, float tmax, float& t) const {
        const float n0 = (box[near[0]] - o[0]) * inv[0], f0 = (box[far[0]] - o[0]) * inv[0];
        const float n1 = (box[near[1]] - o[1]) * inv[1], f1 = (box[far[1]] - o[1]) * inv[1];
        const float n2 = (box[near[2]] - o[2]) * inv[2], f2 = (box[far[2]] - o[2]) * inv[2];
        t = std::max(std::max(n0, n1), std::max(n2, 0.0f));
        return t <= std::min(std::min(f0, f1), std::min(f2, tmax));
    }
};

}  // namespace

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance,
                           uint32_t mask, QueryTriggerInteraction triggers) {
    // Finds the nearest hit. Flush brings in registered changes, but a transform moved since the
    // last step is seen at its old place until the next Sync.
    if (!RayOk(origin, direction, maxDistance)) return false;
    Flush();
    const btVector3 from = Bt(origin), dir = Bt(glm::normalize(direction));
    // A huge finite number stands for the inverse of zero. True infinity times a distance of zero
    // would be NaN and upset the comparisons.
    auto inverse = [](float d) { return std::fabs(d) > 1e-30f ? 1 / d : 1e30f; };
    const btVector3 inv(inverse(dir.x()), inverse(dir.y()), inverse(dir.z()));
    float best = maxDistance;
    const btCollisionObject* bestObject = nullptr;
    btVector3 bestNormal(0, 0, 0);
    int bestPart = -1;
    // Every hit shortens the ray, so later candidates are cut off earlier.
    auto consider = [&](const btCollisionObject* o) {
        if (!Passes(o, mask, triggers)) return;
        float t;
        btVector3 normal;
        int part;
        if (NarrowRay(o, from, dir, best, t, normal, part) && t < best) {
            best = t;
            bestObject = o;
            bestNormal = normal;
            bestPart = part;
        }
    };
    // Comes after Flush, which may itself make the tree stale.
    if (_queryTreeDirty) RebuildQueryTree();
    if (_queryMoving.size() <= MOVING_SCANNED) {
        // The static colliders through their own tree, nearest first; the few others one by
        // one by their bounds.
        const RayEntry ray(from, inv);
        // Going first, a hit on a moving object shortens the ray before the tree is walked.
        for (const btCollisionObject* o : _queryMoving) {
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            const float box[6] = {proxy->m_aabbMin.x(), proxy->m_aabbMin.y(), proxy->m_aabbMin.z(),
                                  proxy->m_aabbMax.x(), proxy->m_aabbMax.y(), proxy->m_aabbMax.z()};
            float t;
            if (ray.Enter(box, best, t)) consider(o);
        }
        if (_queryNodes.empty()) return Report(hit, bestObject, bestPart, from + dir * best, bestNormal, best);
        // A median split keeps the tree's depth at log2 of its leaves: the stack never holds
        // more than that plus one. Nodes wait with the distance at which the ray enters them
        // (in two arrays: a pop then reads what one store wrote).
        int nodes[64];
        float entries[64];
        int size = 0;
        auto push = [&](int node, float entry) {
            nodes[size] = node;
            entries[size++] = entry;
        };
        float rootEntry;
        if (ray.Enter(_queryNodes[0].box, best, rootEntry)) push(0, rootEntry);
        while (size > 0) {
            --size;
            // A hit found since the node was pushed may be nearer than the node's entry.
            if (entries[size] > best) continue;
            const int index = nodes[size];
            const QueryNode& node = _queryNodes[static_cast<size_t>(index)];
            if (node.object >= 0) {
                consider(_queryStatics[static_cast<size_t>(node.object)]);
                continue;
            }
            // The first child follows its parent directly in the list, so only the second one's
            // place is stored.
            const int c0 = index + 1, c1 = node.second;
            float e0, e1;
            const bool h0 = ray.Enter(_queryNodes[static_cast<size_t>(c0)].box, best, e0);
            const bool h1 = ray.Enter(_queryNodes[static_cast<size_t>(c1)].box, best, e1);
            // The nearer child is taken first (pushed last).
            if (h0 && h1) {
                if (e0 <= e1) push(c1, e1), push(c0, e0);
                else push(c0, e0), push(c1, e1);
            } else if (h0) {
                push(c0, e0);
            } else if (h1) {
                push(c1, e1);
            }
        }
        return Report(hit, bestObject, bestPart, from + dir * best, bestNormal, best);
    }
    // Many moving objects: nearest first through both trees of the broad phase.
    for (const btDbvt& tree : _broadphase->m_sets) {
        // Bullet keeps two trees; best carries over from the first, so the second is searched with
        // a shortened ray.
        float rootEntry;
        if (!tree.m_root || !SlabEntry(from, inv, tree.m_root->volume.Mins(), tree.m_root->volume.Maxs(), best, rootEntry))
            continue;
        // Nodes wait with the distance at which the ray enters them.
        _rayStack.resize(0);
        _rayStack.push_back({tree.m_root, rootEntry});
        while (_rayStack.size() > 0) {
            const RayNode entry = _rayStack[_rayStack.size() - 1];
            _rayStack.pop_back();
            // A waiting node is dropped when a closer hit has been found in the meantime.
            if (entry.entry > best) continue;
            const btDbvtNode* node = entry.node;
            if (node->isinternal()) {
                float e0 = 0, e1 = 0;
                const bool h0 = SlabEntry(from, inv, node->childs[0]->volume.Mins(), node->childs[0]->volume.Maxs(), best, e0);
                const bool h1 = SlabEntry(from, inv, node->childs[1]->volume.Mins(), node->childs[1]->volume.Maxs(), best, e1);
                if (h0 && h1) {
                    if (e0 <= e1) {
                        _rayStack.push_back({node->childs[1], e1});
                        _rayStack.push_back({node->childs[0], e0});
                    } else {
                        _rayStack.push_back({node->childs[0], e0});
                        _rayStack.push_back({node->childs[1], e1});
                    }
                } else if (h0) {
                    _rayStack.push_back({node->childs[0], e0});
                } else if (h1) {
                    _rayStack.push_back({node->childs[1], e1});
                }
                continue;
            }
            const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
            consider(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
    }
    return Report(hit, bestObject, bestPart, from + dir * best, bestNormal, best);
}

// A query that met nothing returns false and leaves the caller's hit as it was. A null hit is
// allowed for callers who only want the yes or no.
bool PhysicsWorld::Report(RaycastHit* hit, const btCollisionObject* o, int part, const btVector3& point,
                          const btVector3& normal, float distance) const {
    if (!o) return false;
    // The same number serves as part and as triangle; FillHit decides which of the two it means.
    if (hit) FillHit(*hit, o, part, part, point, normal, distance);
    return true;
}

int PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction, RaycastHit* results, int capacity,
                             float maxDistance, uint32_t mask, QueryTriggerInteraction triggers) {
    if (!results || capacity <= 0 || !RayOk(origin, direction, maxDistance)) return 0;
    Flush();
    // Every object whose bounds the ray enters, through both trees of the broad phase, tested
    // exactly like the nearest-hit raycast; one hit per collider (a body's colliders each).
    const btVector3 from = Bt(origin), dir = Bt(glm::normalize(direction));
    auto inverse = [](float d) { return std::fabs(d) > 1e-30f ? 1 / d : 1e30f; };
    const btVector3 inv(inverse(dir.x()), inverse(dir.y()), inverse(dir.z()));
    int count = 0;
    // Once the buffer is full only what is nearer than its farthest hit can enter it.
    auto reach = [&] {
        if (count < capacity) return maxDistance;
        float farthest = 0;
        for (int i = 0; i < count; ++i) farthest = std::max(farthest, results[i].distance);
        return farthest;
    };
    float limit = maxDistance;
    auto keep = [&](const btCollisionObject* o, int part, float t, const btVector3& normal) {
        RaycastHit hit;
        FillHit(hit, o, part, part, from + dir * t, normal, t);
        if (count < capacity) {
            results[count++] = hit;
        } else {
            int farthest = 0;
            for (int i = 1; i < count; ++i)
                if (results[i].distance > results[farthest].distance) farthest = i;
            if (hit.distance >= results[farthest].distance) return;
            results[farthest] = hit;
        }
        limit = reach();
    };
    auto test = [&](const btCollisionObject* o) {
        if (!Passes(o, mask, triggers)) return;
        const btCollisionShape* shape = o->getCollisionShape();
        float t;
        btVector3 normal;
        int part = -1;
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            const btTransform& pose = o->getWorldTransform();
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                if (RayShape(o, compound->getChildShape(i), pose * compound->getChildTransform(i), i, from, dir, limit, t,
                             normal, part))
                    keep(o, part, t, normal);
            return;
        }
        if (NarrowRay(o, from, dir, limit, t, normal, part)) keep(o, part, t, normal);
    };
    for (const btDbvt& tree : _broadphase->m_sets) {
        float rootEntry;
        if (!tree.m_root || !SlabEntry(from, inv, tree.m_root->volume.Mins(), tree.m_root->volume.Maxs(), limit, rootEntry))
            continue;
        _rayStack.resize(0);
        _rayStack.push_back({tree.m_root, rootEntry});
        while (_rayStack.size() > 0) {
            const RayNode entry = _rayStack[_rayStack.size() - 1];
            _rayStack.pop_back();
            if (entry.entry > limit) continue;
            const btDbvtNode* node = entry.node;
            if (!node->isinternal()) {
                test(static_cast<const btCollisionObject*>(static_cast<const btBroadphaseProxy*>(node->data)->m_clientObject));
                continue;
            }
            for (const btDbvtNode* childNode : node->childs) {
                float e;
                if (SlabEntry(from, inv, childNode->volume.Mins(), childNode->volume.Maxs(), limit, e))
                    _rayStack.push_back({childNode, e});
            }
        }
    }
    std::sort(results, results + count, [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return count;
}

bool PhysicsWorld::Sweep(const btConvexShape& shape, const btTransform& from, const Vector3& direction, RaycastHit* hit,
                         float maxDistance, uint32_t mask, QueryTriggerInteraction triggers) {
    if (!RayOk(Gl(from.getOrigin()), direction, maxDistance)) return false;
    Flush();
    const btVector3 dir = Bt(glm::normalize(direction));
    btTransform to = from;
    to.setOrigin(from.getOrigin() + dir * maxDistance);
    // What the shape overlaps (or touches) where it starts is never reported: Bullet's sweep
    // reports such a collider at 0 or not at all, depending on how deep it lies.
    if (_sweepStart.empty()) _sweepStart.resize(16);
    int inside = 0;
    for (;;) {
        inside = Overlap(const_cast<btConvexShape&>(shape), from, _sweepStart.data(), static_cast<int>(_sweepStart.size()),
                         mask, triggers);
        if (inside < static_cast<int>(_sweepStart.size())) break;
        _sweepStart.resize(2 * _sweepStart.size());
    }
    ClosestSweep cb(*this, mask, triggers);
    cb.start = _sweepStart.data();
    cb.startCount = inside;
    _world->convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.object) return false;
    if (hit) FillHit(*hit, cb.object, cb.part, cb.part, cb.point, cb.normal, cb.m_closestHitFraction * maxDistance);
    return true;
}

int PhysicsWorld::SweepAll(const btConvexShape& shape, const btTransform& from, const Vector3& direction,
                           RaycastHit* results, int capacity, float maxDistance, uint32_t mask,
                           QueryTriggerInteraction triggers) {
    if (!results || capacity <= 0) return 0;
    // A zero direction or length sweeps nowhere: what the shape overlaps is all it meets.
    const bool moves = RayOk(Gl(from.getOrigin()), direction, maxDistance);
    Flush();
    if (_sweepStart.empty()) _sweepStart.resize(16);
    int inside = 0;
    for (;;) {
        inside = Overlap(const_cast<btConvexShape&>(shape), from, _sweepStart.data(), static_cast<int>(_sweepStart.size()),
                         mask, triggers);
        if (inside < static_cast<int>(_sweepStart.size())) break;
        _sweepStart.resize(2 * _sweepStart.size());
    }
    const Vector3 dir = moves ? glm::normalize(direction) : Vector3(0);
    int count = 0;
    for (int i = 0; i < inside && count < capacity; ++i) {
        RaycastHit& hit = results[count++];
        hit = RaycastHit{};
        hit.point = Gl(from.getOrigin());
        hit.normal = -dir;
        hit.collider = _sweepStart[static_cast<size_t>(i)];
    }
    if (!moves || count >= capacity) return count;
    AllSweep cb(*this, mask, triggers);
    cb.results = results + count;
    cb.capacity = capacity - count;
    cb.maxDistance = maxDistance;
    cb.start = _sweepStart.data();
    cb.startCount = inside;
    btTransform to = from;
    to.setOrigin(from.getOrigin() + Bt(dir) * maxDistance);
    _world->convexSweepTest(&shape, from, to, cb, 0);
    std::sort(cb.results, cb.results + cb.count, [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return count + cb.count;
}

// Lists the colliders that touch a shape at a pose, in no particular order. The broad phase offers
// candidates by their bounds, then contactPairTest checks the real shapes and the collector keeps
// each collider once.
int PhysicsWorld::Overlap(btCollisionShape& shape, const btTransform& pose, Collider** results, int capacity, uint32_t mask,
                          QueryTriggerInteraction triggers) {
    if (!results || capacity <= 0) return 0;
    Flush();
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    // Two negative indices are how OverlapCollector tells the probe from the world's objects. The
    // probe is never added to the world.
    probe.setUserIndex(-1);
    probe.setUserIndex2(-1);
    btVector3 mn, mx;
    shape.getAabb(pose, mn, mx);
    // Candidates from both trees of the broad phase, with the broad phase's own stack.
    struct Candidates final : btDbvt::ICollide {
        void Process(const btDbvtNode* leaf) override {
            auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            // Layer and trigger rules are applied ahead of the exact test, which is the costly
            // part.
            if (!world->QueryPasses(o, mask, triggers)) return;
            world->Bullet().contactPairTest(probe, o, *collector);
        }
        PhysicsWorld* world;
        btCollisionObject* probe;
        OverlapCollector* collector;
        uint32_t mask;
        QueryTriggerInteraction triggers;
    } candidates;
    OverlapCollector collector(*this, results, capacity);
    candidates.world = this;
    candidates.probe = &probe;
    candidates.collector = &collector;
    candidates.mask = mask;
    candidates.triggers = triggers;
    const btDbvtVolume volume = btDbvtVolume::FromMM(mn, mx);
    // Walks both trees with the member stack, so its memory is reused from one query to the next.
    for (btDbvt& tree : _broadphase->m_sets) tree.collideTVNoStackAlloc(tree.m_root, volume, _overlapStack, candidates);
    return collector.count;
}

}  // namespace hearth
