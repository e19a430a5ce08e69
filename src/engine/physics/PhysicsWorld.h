#pragma once
// The 3D physics of one world on Bullet: the registries the components fill from their
// activation hooks, the Bullet world built from them, the fixed step, the contact diff and
// the queries. A subsystem in PhysicsPreStep (transforms into bodies), PhysicsStep (the step,
// bodies into transforms) and ContactDispatch (trigger and collision hooks). No threads: the
// same scene, seed and input give the same body states bit for bit.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/SlotList.h"
#include "engine/physics/BoxBoxCache.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace hearth {

class PhysicsWorld final : public Subsystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The current world's physics, made on first use.
    static PhysicsWorld& Get();
    static PhysicsWorld* Find();

    PhaseSet Phases() const override { return {Phase::PhysicsPreStep, Phase::PhysicsStep, Phase::ContactDispatch}; }
    void OnPhase(Phase phase) override;
    void OnShutdownAfterWorld() override;

    // Registries (from the components' activation hooks) and change notes.
    void Add(Collider& c);
    void Remove(Collider& c);
    void ShapeChanged(Collider& c);
    void Add(Rigidbody& rb);
    void Remove(Rigidbody& rb);
    void SettingsChanged(Rigidbody& rb);
    void Add(Joint& j);
    void Remove(Joint& j);
    void SettingsChanged(Joint& j);
    void HierarchyChanged() { _topologyDirty = true; }

    // Builds what registrations and changes ask for, so a body exists right after enabling.
    void Flush();
    // Flush, then transforms moved by hand into the simulation.
    void Sync();

    // The simulated body (after Flush), or nullptr.
    btRigidBody* BodyOf(const Rigidbody& rb);
    Rigidbody* AttachedBody(const Collider& c) const;
    // The body's centre of mass in its object's frame (world units, object rotation).
    Vector3 CenterOffset(const Rigidbody& rb) const;
    Vector3 ComputedInertia(const Rigidbody& rb) const;
    void QueueMove(Rigidbody& rb, const Vector3* position, const Quaternion* rotation);
    float HingeAngle(const HingeJoint& j) const;

    // Settings of the world.
    Vector3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    void SetGravity(const Vector3& g);
    void SetLayerCollision(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const { return (_layerMatrix[static_cast<size_t>(a)] >> b) & 1u; }
    void SetIgnore(Collider& a, Collider& b, bool ignore);

    // Queries (Physics.h).
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance, uint32_t mask,
                 QueryTriggerInteraction triggers);
    int RaycastAll(const Vector3& origin, const Vector3& direction, RaycastHit* results, int capacity, float maxDistance,
                   uint32_t mask, QueryTriggerInteraction triggers);
    bool Sweep(const btConvexShape& shape, const btTransform& from, const Vector3& direction, RaycastHit* hit,
               float maxDistance, uint32_t mask, QueryTriggerInteraction triggers);
    int SweepAll(const btConvexShape& shape, const btTransform& from, const Vector3& direction, RaycastHit* results,
                 int capacity, float maxDistance, uint32_t mask, QueryTriggerInteraction triggers);
    int Overlap(btCollisionShape& shape, const btTransform& pose, Collider** results, int capacity, uint32_t mask,
                QueryTriggerInteraction triggers);

    // For tests and benchmarks.
    btDiscreteDynamicsWorld& Bullet() { return *_world; }
    int ContactPairCount() const { return static_cast<int>(_order.size()); }

    // Internal: the collider of a Bullet object's part; -1 when none.
    int ColliderSlotAt(const btCollisionObject* object, int part) const;
    // A body whose shape is a compound: its points name the collider they belong to.
    bool IsCompound(const btCollisionObject* object) const;
    bool ShouldCollide(const btCollisionObject* a, const btCollisionObject* b) const;
    bool QueryPasses(const btCollisionObject* o, uint32_t mask, QueryTriggerInteraction triggers) const;
    void MakeHit(RaycastHit& hit, const btCollisionObject* o, int part, int triangle, const btVector3& point,
                 const btVector3& normal, float distance) const;
    Collider* ColliderOf(int slot) const;
    // One object against a ray from `from` along the unit `dir`: the distance, when it is hit
    // within tmax (a ray starting inside a box or sphere does not hit it).
    bool NarrowRay(const btCollisionObject* o, const btVector3& from, const btVector3& dir, float tmax, float& t,
                   btVector3& normal, int& part);
    // One shape of o at pose (o's own, or child `child` of its compound): exact tests for
    // boxes, spheres, capsules and compounds of them, Bullet's for the rest.
    bool RayShape(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose, int child,
                  const btVector3& from, const btVector3& dir, float tmax, float& t, btVector3& normal, int& part);

private:
    struct ColliderRecord {
        Collider* collider = nullptr;
        uint32_t serial = 0;
        int body = -1;                                // attached body's slot
        std::unique_ptr<btCollisionShape> shape;
        // A concave mesh's triangles, which its shape reads (scaled vertices, three indices each).
        std::vector<float> meshVertices;
        std::vector<int> meshIndices;
        std::unique_ptr<btTriangleIndexVertexArray> meshArrays;
        std::shared_ptr<const void> field;            // a height field's heights, which its shape reads
        std::unique_ptr<btCollisionObject> object;    // static colliders and triggers
        bool inWorld = false;
        bool dirty = true;                            // rebuild its shape / own object
        uint64_t version = 0;
        int layer = 0;
        Vector3 scale{1};
        Vector3 localPosition{0};                     // within its body's object frame
        Quaternion localRotation{1, 0, 0, 0};
        float volume = 0;
    };
    // What the contact pass reads of every collider, packed apart from the records.
    struct Hot {
        uint32_t serial = 0;
        uint64_t listenStamp = 0;                     // the contact step `listens` was taken in
        bool listens = false;                         // its objects have live behaviours
    };
    std::vector<Hot> _hot;                            // by collider slot
    struct BodyRecord {
        Rigidbody* rb = nullptr;
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btEmptyShape> empty;
        std::vector<int> solids;                      // solid colliders of the body, in order
        std::vector<int> next;                        // scratch while attachments are resolved
        std::vector<int> parts;                       // the solids with a shape: the shape's children
        bool inWorld = false;
        bool dirty = true;
        bool wasKinematic = false;
        uint64_t version = 0;
        int layer = 0;
        Vector3 com{0};                               // centre of mass offset, object frame
        Vector3 inertia{1, 1, 1};
        Vector3 velocityBefore{0};                    // before the current step
        Vector3 angularBefore{0};
        bool hasMovePosition = false, hasMoveRotation = false;
        Vector3 movePosition{0};
        Quaternion moveRotation{1, 0, 0, 0};
    };
    struct JointRecord {
        Joint* joint = nullptr;
        std::unique_ptr<btTypedConstraint> constraint;
        int bodyA = -1, bodyB = -1;
        bool dirty = true;
        bool warned = false;
    };
    struct ContactPair {
        uint64_t key = 0;
        int a = -1, b = -1;                           // collider slots, a with the lower serial
        uint32_t serialA = 0, serialB = 0;
        bool trigger = false;
        bool listens = false;                         // either collider's objects have live behaviours
        int count = 0;
        int data = -1;                                // its ContactData, when it listens
    };
    // What the hooks of a pair that someone hears are told (kept apart: most pairs have none).
    struct ContactData {
        std::array<Vector3, Collision::MAX_CONTACTS> points;
        std::array<Vector3, Collision::MAX_CONTACTS> normals;  // towards a
        std::array<float, Collision::MAX_CONTACTS> separations;
        Vector3 impulse;                              // on a
    };

    void ResolveAttachments();
    void RebuildBody(int slot);
    void RebuildOwnObject(int slot);
    void RebuildJoint(int slot);
    void RemoveBodyFromWorld(int slot);
    void RemoveOwnObject(ColliderRecord& r);
    // Puts a record's shape away (a concave mesh's shape and triangles kept for the next mesh of
    // the same size, which refits it rather than building anew).
    void ReleaseShape(ColliderRecord& r);
    // Wakes the sleeping bodies whose bounds meet o's.
    void WakeBodiesAround(const btCollisionObject& o);
    void DropJointsOf(int bodySlot);
    bool MakeShape(ColliderRecord& r, bool dynamicBody);
    btTransform BodyPose(const BodyRecord& b) const;
    btTransform ColliderPose(const ColliderRecord& r) const;
    void ReAddAll();
    int LayerOf(const btCollisionObject* o) const;
    bool Passes(const btCollisionObject* o, uint32_t mask, QueryTriggerInteraction triggers) const;
    void FillHit(RaycastHit& hit, const btCollisionObject* o, int part, int triangle, const btVector3& point,
                 const btVector3& normal, float distance) const;
    Collider* Live(int slot, uint32_t serial) const;

    void PreStep();
    void Step();
    void CollectContacts();
    void DispatchContacts();
    void ApplySprings();
    void CheckBrokenJoints();

    BoxBoxCache::CreateFunc _boxBoxCreate;
    std::unique_ptr<btDefaultCollisionConfiguration> _config;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btDbvtBroadphase> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::unique_ptr<btDiscreteDynamicsWorld> _world;
    std::unique_ptr<btOverlapFilterCallback> _filter;

    SlotList<ColliderRecord> _colliders;
    SlotList<BodyRecord> _bodies;
    SlotList<JointRecord> _joints;
    uint32_t _nextSerial = 1;
    bool _topologyDirty = false;
    bool _anyBounces = false;  // some object's bounciness is above 0 (the solver's bounce pass runs)
    bool _anyDirty = false;

    std::array<uint32_t, 32> _layerMatrix{};
    std::vector<std::pair<uint32_t, uint32_t>> _ignored;  // collider serial pairs, lower first

    std::vector<ContactPair> _pairs, _previous;
    std::vector<ContactData> _data, _previousData;
    std::vector<std::pair<uint64_t, uint32_t>> _order, _previousOrder;  // (key, index), sorted
    std::vector<std::pair<uint64_t, uint32_t>> _orderScratch;
    void SortOrder();
    struct Event {
        uint8_t kind;  // 0 enter, 1 stay, 2 exit
        int index;     // into _pairs (enter, stay) or _previous (exit)
    };
    std::vector<Event> _events;
    std::vector<uint32_t> _springCount;  // by body slot: the springs pulling on it this step
    // Concave mesh shapes and collision objects put away, for colliders rebuilt or enabled again
    // (streamed terrain pieces): reused without allocating.
    struct SpareMesh {
        std::vector<float> vertices;
        std::vector<int> indices;
        std::unique_ptr<btTriangleIndexVertexArray> arrays;
        std::unique_ptr<btCollisionShape> shape;
    };
    std::vector<SpareMesh> _spareMeshes;
    std::vector<std::unique_ptr<btCollisionObject>> _spareObjects;
    btAlignedObjectArray<const btDbvtNode*> _overlapStack;
    struct RayNode {
        const btDbvtNode* node;
        float entry;
    };
    btAlignedObjectArray<RayNode> _rayStack;
    // The nearest-hit raycast's own tree of the static colliders (built again when one enters,
    // leaves or is moved), its objects, and the other objects, scanned one by one while few.
    struct QueryNode {
        float box[6];     // min corner, max corner
        int object = -1;  // a leaf: its index in _queryStatics
        int second = -1;  // an inner node: its second child (the first follows it)
    };
    struct QueryItem {
        float mn[3], mx[3];
        const btCollisionObject* object;
    };
    std::vector<QueryItem> _queryItems;
    static constexpr size_t MOVING_SCANNED = 32;
    std::vector<QueryNode> _queryNodes;
    std::vector<const btCollisionObject*> _queryStatics, _queryMoving;
    bool _queryTreeDirty = true;
    void RebuildQueryTree();
    int BuildQueryNode(int begin, int end);
    bool Report(RaycastHit* hit, const btCollisionObject* o, int part, const btVector3& point, const btVector3& normal,
                float distance) const;
    std::vector<Collider*> _sweepStart;  // what a sweep's shape overlaps where it starts
    uint64_t _contactStep = 0;
    bool ListensCached(int slot);
    int _objectsAtRebalance = 0;  // Bullet objects when the broad phase was last rebalanced
    bool _dispatching = false;
    bool _shutDown = false;
};

}  // namespace hearth
