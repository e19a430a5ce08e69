#pragma once
// The 2D physics of one world on Box2D, in the engine's physics phases like the 3D physics:
// PhysicsPreStep (transforms into bodies), PhysicsStep (the step, bodies into transforms,
// broken joints) and ContactDispatch (the 2D trigger and collision hooks). No threads.
#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/SlotList.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace hearth {

class Physics2DWorld final : public Subsystem {
public:
    Physics2DWorld();
    ~Physics2DWorld() override;
    static Physics2DWorld& Get();
    static Physics2DWorld* Find();

    PhaseSet Phases() const override { return {Phase::PhysicsPreStep, Phase::PhysicsStep, Phase::ContactDispatch}; }
    void OnPhase(Phase phase) override;
    void OnShutdownAfterWorld() override;

    void Add(Collider2D& c);
    void Remove(Collider2D& c);
    void ShapeChanged(Collider2D& c);
    void Add(Rigidbody2D& rb);
    void Remove(Rigidbody2D& rb);
    void SettingsChanged(Rigidbody2D& rb);
    void Add(Joint2D& j);
    void Remove(Joint2D& j);
    void SettingsChanged(Joint2D& j);
    // Only sets flags, so a burst of reparenting costs no more here than one change.
    void HierarchyChanged() { _topologyDirty = _anyDirty = true; }

    void Flush();
    void Sync();
    b2Body* BodyOf(const Rigidbody2D& rb);
    Rigidbody2D* AttachedBody(const Collider2D& c) const;
    Collider2D* ColliderOf(b2Fixture* f) const;
    void QueueMove(Rigidbody2D& rb, const Vector2* position, const float* degrees);
    float HingeAngle(const HingeJoint2D& j) const;

    Vector2 gravity{0, -9.81f};
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    void SetGravity(const Vector2& g);
    void SetLayerCollision(int a, int b, bool collide);
    // Reads bit b of row a: for a = 3 and b = 5, word 3 is shifted right by 5 and its lowest bit
    // tested. Both arguments must be 0 to 31, as neither the index nor the shift is checked.
    bool LayersCollide(int a, int b) const { return (_layerMatrix[static_cast<size_t>(a)] >> b) & 1u; }
    bool Passes(b2Fixture* f, uint32_t mask) const;
    int LayerOf(b2Fixture* f) const;

    int Raycast(const Vector2& origin, const Vector2& direction, float distance, uint32_t mask, RaycastHit2D* results,
                int capacity, bool closest);
    int OverlapPoint(const Vector2& point, uint32_t mask, Collider2D** results, int capacity);
    int OverlapCircle(const Vector2& center, float radius, uint32_t mask, Collider2D** results, int capacity);

    b2World& Box2D() { return *_world; }

private:
    struct ColliderRecord {
        Collider2D* collider = nullptr;
        uint32_t serial = 0;
        // An index into the body table rather than a pointer, since that vector may move its
        // records as it grows. At -1 the collider relies on its own static body instead.
        int body = -1;
        b2Body* owner = nullptr;      // the body its fixtures are on
        b2Body* own = nullptr;        // its static body, when it has no rigid body
        // Box2D destroys a body's fixtures along with the body, so these pointers must not be used
        // once the owner is gone.
        std::vector<b2Fixture*> fixtures;
        bool dirty = true;
        uint64_t version = 0;
        int layer = 0;
    };
    struct BodyRecord {
        Rigidbody2D* rb = nullptr;
        b2Body* body = nullptr;
        bool dirty = true;
        uint64_t version = 0;
        // Flags mark a queued move because (0, 0) and angle 0 are valid targets. Position and
        // angle have one each, so either can be queued alone.
        bool hasMovePosition = false, hasMoveRotation = false;
        Vector2 movePosition{0};
        float moveAngle = 0;
        bool restoreVelocity = false;
        b2Vec2 savedVelocity{0, 0};
        float savedAngular = 0;
        b2Vec2 velocityBefore{0, 0};
    };
    struct JointRecord {
        Joint2D* joint = nullptr;
        b2Joint* b2 = nullptr;
        int bodyA = -1, bodyB = -1;
        bool dirty = true;
        bool warned = false;
    };
    struct Pair {
        uint64_t key = 0;
        int a = -1, b = -1;
        // A slot can be handed to another collider, so the slot index alone doesn't identify one.
        // Live takes the slot and the serial together.
        uint32_t serialA = 0, serialB = 0;
        bool trigger = false;
        int count = 0;
        // Two entries are enough because a Box2D manifold has at most two points.
        std::array<Vector2, 2> points{};
        Vector2 normal{0};  // towards a
        std::array<float, 2> separations{};
    };

    void ResolveAttachments();
    void BuildBody(int slot);
    void ApplySettings(BodyRecord& b);
    void ApplyMass(BodyRecord& b);
    void BuildFixtures(int slot);
    void DropFixtures(ColliderRecord& r);
    void DropJointsOf(int bodySlot);
    void BuildJoint(int slot);
    void DestroyJoint(JointRecord& j);
    b2Body& Ground();
    Collider2D* Live(int slot, uint32_t serial) const;
    void PreStep();
    void Step();
    void CollectContacts();
    void DispatchContacts();
    void CollectKinematicTriggers();

public:
    // Internal: a trigger pair of two collider slots found outside Box2D's contacts.
    void AddTriggerPair(int a, int b);

private:

    std::unique_ptr<b2World> _world;
    std::unique_ptr<b2ContactFilter> _filter;
    b2Body* _ground = nullptr;
    SlotList<ColliderRecord> _colliders;
    SlotList<BodyRecord> _bodies;
    SlotList<JointRecord> _joints;
    // Starts at 1 because a default record has serial 0, which keeps the first serials distinct
    // from an unused record.
    uint32_t _nextSerial = 1;
    bool _topologyDirty = false;
    bool _anyDirty = false;
    // Starts as zeros, which means no layer collides with another until the rows are filled.
    std::array<uint32_t, 32> _layerMatrix{};
    std::vector<Pair> _pairs, _previous;
    std::vector<std::pair<uint64_t, uint32_t>> _order, _previousOrder;
    struct Event {
        uint8_t kind;
        int index;
    };
    std::vector<Event> _events;
    bool _shutDown = false;
};

}  // namespace hearth
