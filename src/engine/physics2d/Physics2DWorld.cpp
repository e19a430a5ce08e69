#include "engine/physics2d/Physics2DWorld.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace hearth {

namespace {

b2Vec2 B2(const Vector2& v) { return {v.x, v.y}; }
Vector2 Gl(const b2Vec2& v) { return {v.x, v.y}; }

// Stands in for infinity where Box2D needs a finite number: the longest ray cast and the upper
// length of a spring.
constexpr float FAR_AWAY = 1e6f;

// A transform's placement in the x-y plane: position and the angle about z.
struct Pose2D {
    Vector2 position{0};
    float angle = 0;  // radians
    // Box2D bodies have no scale, so it is baked into the fixtures' points instead.
    Vector2 scale{1};
};

// The angle is the direction of the rotated x axis seen in the plane: a quarter turn about z takes
// (1, 0, 0) to (0, 1, 0), and atan2(1, 0) gives pi/2. Of a tilt about other axes, only its effect
// on that direction remains.
Pose2D PoseOf(const Transform& t) {
    const auto& w = t.WorldPlacement();
    const Vector3 x = w.rotation * Vector3(1, 0, 0);
    return {Vector2(w.position.x, w.position.y), std::atan2(x.y, x.x), Vector2(w.scale.x, w.scale.y)};
}

// Positive angles turn counter-clockwise: (1, 0) turned by pi/2 becomes (0, 1).
Vector2 Rotate(const Vector2& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// Puts the layer matrix in place of Box2D's own category and mask test. Box2D asks it when two
// fixtures' bounds first meet and again after Refilter, so a changed layer has no effect on an
// existing contact until then.
struct Filter final : b2ContactFilter {
    explicit Filter(const Physics2DWorld& w) : world(w) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        return world.LayersCollide(world.LayerOf(a), world.LayerOf(b));
    }
    const Physics2DWorld& world;
};

// Positive when b lies counter-clockwise of a, which the winding, convexity and triangle tests
// below all rely on.
float Cross(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }

// Shoelace sum, positive for a counter-clockwise outline. The square (0,0), (1,0), (1,1), (0,1)
// sums 0 + 1 + 1 + 0 = 2 and gives 1; listed backwards it gives -1.
float SignedArea(const std::vector<Vector2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += Cross(p[i], p[(i + 1) % p.size()]);
    return a * 0.5f;
}

// Every corner has to turn the way the whole outline winds; multiplying by the sign lets one test
// serve both windings. The small tolerance lets corners on a straight line pass.
bool Convex(const std::vector<Vector2>& p) {
    const float sign = SignedArea(p) >= 0 ? 1.0f : -1.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2& a = p[i];
        const Vector2& b = p[(i + 1) % p.size()];
        const Vector2& c = p[(i + 2) % p.size()];
        if (Cross(b - a, c - b) * sign < -1e-7f) return false;
    }
    return true;
}

// Expects a, b, c counter-clockwise. A point on an edge counts as inside, so an outline touching
// the ear blocks the cut.
bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    float d1 = Cross(b - a, p - a), d2 = Cross(c - b, p - b), d3 = Cross(a - c, p - c);
    return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

// Ear clipping of a simple polygon into counter-clockwise triangles.
void Triangulate(std::vector<Vector2> p, std::vector<std::array<Vector2, 3>>& out) {
    // The tests below read a positive cross product as an outward corner, which holds only for
    // counter-clockwise outlines.
    if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());
    // Each pass cuts one corner or ends the loop, so the guard takes effect only for outlines of
    // more than 10003 points.
    size_t guard = 0;
    while (p.size() > 3 && guard++ < 10000) {
        bool cut = false;
        for (size_t i = 0; i < p.size() && !cut; ++i) {
            const Vector2& a = p[(i + p.size() - 1) % p.size()];
            const Vector2& b = p[i];
            const Vector2& c = p[(i + 1) % p.size()];
            // A corner that is straight or bends inwards cannot be an ear.
            if (Cross(b - a, c - b) <= 1e-9f) continue;
            bool empty = true;
            for (size_t k = 0; k < p.size() && empty; ++k) {
                const Vector2& q = p[k];
                // Compared by value, so a repeated point equal to one of the ear's corners does
                // not block the cut.
                if (q == a || q == b || q == c) continue;
                empty = !InTriangle(q, a, b, c);
            }
            if (!empty) continue;
            // The corners are copied out before the erase, since a, b and c refer into p. Every
            // cut removes one point, so an outline of n points that clips fully gives n - 2
            // triangles.
            out.push_back({a, b, c});
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
        }
        if (!cut) break;  // not a simple polygon: what is left is dropped
    }
    if (p.size() == 3) out.push_back({p[0], p[1], p[2]});
}

}  // namespace

Physics2DWorld::Physics2DWorld() {
    _world = std::make_unique<b2World>(B2(gravity));
    // Box2D keeps only a raw pointer to the filter, so a member has to own it while the world
    // lives.
    _filter = std::make_unique<Filter>(*this);
    _world->SetContactFilter(_filter.get());
    // One word per layer with one bit per other layer; all ones lets every layer collide with
    // every other.
    _layerMatrix.fill(0xFFFFFFFFu);
    // These buffers are refilled each step; the room taken here spares small scenes from
    // allocating while they run.
    _pairs.reserve(256);
    _previous.reserve(256);
    _order.reserve(256);
    _previousOrder.reserve(256);
    _events.reserve(256);
}

// The _shutDown flag turns this into nothing when the shutdown has already run.
Physics2DWorld::~Physics2DWorld() { OnShutdownAfterWorld(); }

Physics2DWorld* Physics2DWorld::Find() { return Engine::GetSubsystem<Physics2DWorld>(); }
Physics2DWorld& Physics2DWorld::Get() { return Engine::RequireSubsystem<Physics2DWorld>(); }

void Physics2DWorld::OnShutdownAfterWorld() {
    if (_shutDown) return;
    _shutDown = true;
    // The records hold raw pointers to objects the world owns, so they are cleared before the
    // world destroys those objects.
    _joints.clear();
    _bodies.clear();
    _colliders.clear();
    _world.reset();  // destroys every body, fixture and joint
}

void Physics2DWorld::OnPhase(Phase phase) {
    if (_shutDown) return;
    switch (phase) {
        case Phase::PhysicsPreStep: PreStep(); break;
        case Phase::PhysicsStep: Step(); break;
        // Hooks run here, after the step has returned, and not from Box2D callbacks: during a step
        // the world is locked, and a hook could not create or destroy bodies.
        case Phase::ContactDispatch:
            CollectContacts();
            DispatchContacts();
            break;
        default: break;
    }
}


// The body that joints without a second rigidbody hang on. It is made on first use; a default
// b2BodyDef is static and sits at the origin, so its local points equal world points.
b2Body& Physics2DWorld::Ground() {
    if (!_ground) {
        b2BodyDef def;
        _ground = _world->CreateBody(&def);
    }
    return *_ground;
}

// ---------------------------------------------------------------------------------------------
// Registries

void Physics2DWorld::Add(Collider2D& c) {
    if (c._slot >= 0 || _shutDown) return;
    int slot = _colliders.Claim();
    _colliders[static_cast<size_t>(slot)] = ColliderRecord{};
    ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    r.collider = &c;
    r.serial = _nextSerial++;
    r.layer = c.GetSceneObject()->GetLayer();
    c._slot = slot;
    _topologyDirty = _anyDirty = true;
}

// Takes a collider's shapes out of Box2D and leaves the record ready for a rebuild. owner is
// whichever body carries the fixtures; own is set only when the collider made that body for
// itself. An owner that is already destroyed must be cleared before coming here, as Remove for a
// rigidbody does.
void Physics2DWorld::DropFixtures(ColliderRecord& r) {
    if (r.owner)
        for (b2Fixture* f : r.fixtures) r.owner->DestroyFixture(f);
    r.fixtures.clear();
    r.owner = nullptr;
    // Comes after the fixtures, because destroying a body frees the fixtures on it and the
    // pointers above would dangle.
    if (r.own) _world->DestroyBody(r.own);
    r.own = nullptr;
}

void Physics2DWorld::Remove(Collider2D& c) {
    if (c._slot < 0) return;
    ColliderRecord& r = _colliders[static_cast<size_t>(c._slot)];
    const int body = r.body;
    DropFixtures(r);
    r.collider = nullptr;
    _colliders.Release(c._slot);
    c._slot = -1;
    if (body >= 0 && _bodies[static_cast<size_t>(body)].rb) {
        BodyRecord& b = _bodies[static_cast<size_t>(body)];
        if (b.body) ApplyMass(b);
    }
    _topologyDirty = _anyDirty = true;
}

// Only marks the record, so several changes before the next Flush cost one rebuild.
void Physics2DWorld::ShapeChanged(Collider2D& c) {
    if (c._slot < 0) return;
    _colliders[static_cast<size_t>(c._slot)].dirty = true;
    _anyDirty = true;
}

void Physics2DWorld::Add(Rigidbody2D& rb) {
    if (rb._slot >= 0 || _shutDown) return;
    int slot = _bodies.Claim();
    _bodies[static_cast<size_t>(slot)] = BodyRecord{};
    _bodies[static_cast<size_t>(slot)].rb = &rb;
    rb._slot = slot;
    _topologyDirty = _anyDirty = true;
}

// Box2D destroys a body's joints along with the body, so they have to go first or the records
// would keep dangling pointers. Being marked dirty, they get another try at the next Flush. A
// joint to the ground stores -1 for its second body, which matches no slot.
void Physics2DWorld::DropJointsOf(int bodySlot) {
    for (auto& j : _joints)
        if (j.joint && (j.bodyA == bodySlot || j.bodyB == bodySlot)) {
            DestroyJoint(j);
            j.dirty = true;
            _anyDirty = true;
        }
}

// Removes only the Box2D joint; the component stays registered and can be built again. Works on a
// record that has no joint at the moment.
void Physics2DWorld::DestroyJoint(JointRecord& j) {
    if (j.b2) _world->DestroyJoint(j.b2);
    j.b2 = nullptr;
    j.bodyA = j.bodyB = -1;
}

void Physics2DWorld::Remove(Rigidbody2D& rb) {
    if (rb._slot < 0) return;
    const int slot = rb._slot;
    BodyRecord& b = _bodies[static_cast<size_t>(slot)];
    DropJointsOf(slot);
    if (b.body) {
        rb._velocity = Gl(b.body->GetLinearVelocity());
        rb._angularVelocity = glm::degrees(b.body->GetAngularVelocity());
        for (auto& c : _colliders)
            if (c.collider && c.owner == b.body) {
                c.fixtures.clear();  // destroyed with the body
                c.owner = nullptr;
                c.dirty = true;
            }
        _world->DestroyBody(b.body);
    }
    for (auto& c : _colliders)
        if (c.collider && c.body == slot) c.body = -1, c.dirty = true;
    b = BodyRecord{};
    rb._slot = -1;
    _bodies.Release(slot);
    _topologyDirty = _anyDirty = true;
}

void Physics2DWorld::SettingsChanged(Rigidbody2D& rb) {
    if (rb._slot < 0) return;
    _bodies[static_cast<size_t>(rb._slot)].dirty = true;
    _anyDirty = true;
}

void Physics2DWorld::Add(Joint2D& j) {
    if (j._slot >= 0 || _shutDown) return;
    int slot = _joints.Claim();
    _joints[static_cast<size_t>(slot)] = JointRecord{};
    _joints[static_cast<size_t>(slot)].joint = &j;
    j._slot = slot;
    _anyDirty = true;
}

void Physics2DWorld::Remove(Joint2D& j) {
    if (j._slot < 0) return;
    JointRecord& r = _joints[static_cast<size_t>(j._slot)];
    DestroyJoint(r);
    r.joint = nullptr;
    _joints.Release(j._slot);
    j._slot = -1;
}

void Physics2DWorld::SettingsChanged(Joint2D& j) {
    if (j._slot < 0) return;
    _joints[static_cast<size_t>(j._slot)].dirty = true;
    _anyDirty = true;
}

// Answers from the attachments found by the last Flush and does not flush itself, so a rigidbody
// added since then is not seen yet.
Rigidbody2D* Physics2DWorld::AttachedBody(const Collider2D& c) const {
    if (c._slot < 0) return nullptr;
    int b = _colliders[static_cast<size_t>(c._slot)].body;
    return b >= 0 ? _bodies[static_cast<size_t>(b)].rb : nullptr;
}

b2Body* Physics2DWorld::BodyOf(const Rigidbody2D& rb) {
    if (rb._slot < 0) return nullptr;
    // Builds what is pending, so a rigidbody registered a moment ago already has its Box2D body.
    Flush();
    return rb._slot >= 0 ? _bodies[static_cast<size_t>(rb._slot)].body : nullptr;
}

Collider2D* Physics2DWorld::ColliderOf(b2Fixture* f) const {
    // The user data holds the slot plus one, so that zero can mean no collider: slot 0 is stored
    // as 1, slot 4 as 5.
    const uintptr_t v = f->GetUserData().pointer;
    if (v == 0) return nullptr;
    const size_t slot = static_cast<size_t>(v - 1);
    return slot < _colliders.size() ? _colliders[slot].collider : nullptr;
}

// Reads the layer stored in the record, not the object's present one. Sync updates the stored
// layer together with a Refilter, so the filter's answers and the existing contacts change at the
// same time. A fixture without a collider counts as layer 0.
int Physics2DWorld::LayerOf(b2Fixture* f) const {
    const uintptr_t v = f->GetUserData().pointer;
    return v == 0 || v - 1 >= _colliders.size() ? 0 : _colliders[v - 1].layer;
}

// Only stores the wish; the next PreStep carries it out. A null pointer leaves that half of the
// pose alone, and a second call before the step replaces the first.
void Physics2DWorld::QueueMove(Rigidbody2D& rb, const Vector2* position, const float* degrees) {
    if (rb._slot < 0) return;
    BodyRecord& b = _bodies[static_cast<size_t>(rb._slot)];
    if (position) b.hasMovePosition = true, b.movePosition = *position;
    if (degrees) b.hasMoveRotation = true, b.moveAngle = glm::radians(*degrees);
}

// ---------------------------------------------------------------------------------------------
// Building

void Physics2DWorld::ResolveAttachments() {
    // A collider belongs to the nearest registered rigidbody, looking at its own object first and
    // then up through its parents; with none, the slot is -1 and it gets a body of its own. A
    // changed owner only marks the collider dirty, and Flush moves its fixtures over.
    for (size_t i = 0; i < _colliders.size(); ++i) {
        ColliderRecord& r = _colliders[i];
        if (!r.collider) continue;
        int body = -1;
        for (const Transform* t = r.collider->GetTransform(); t && body < 0; t = t->GetParent())
            if (auto* rb = t->GetSceneObject()->GetComponent<Rigidbody2D>(); rb && rb->_slot >= 0) body = rb->_slot;
        if (body != r.body) {
            r.body = body;
            r.dirty = true;
        }
    }
}

void Physics2DWorld::ApplySettings(BodyRecord& b) {
    Rigidbody2D& rb = *b.rb;
    b2Body& body = *b.body;
    body.SetType(rb._bodyType == RigidbodyType2D::Dynamic     ? b2_dynamicBody
                 : rb._bodyType == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                              : b2_staticBody);
    body.SetGravityScale(rb._gravityScale);
    body.SetLinearDamping(rb._drag);
    body.SetAngularDamping(rb._angularDrag);
    body.SetFixedRotation(rb._freezeRotation);
    // Last, because changing the type or the fixed rotation makes Box2D compute the mass from the
    // fixtures again.
    ApplyMass(b);
}

void Physics2DWorld::ApplyMass(BodyRecord& b) {
    b2Body& body = *b.body;
    // Starts from the mass the fixtures' densities give. With auto mass that is the final answer,
    // and bodies that are not dynamic need none.
    body.ResetMassData();
    if (body.GetType() != b2_dynamicBody || b.rb->_useAutoMass) return;
    b2MassData data;
    body.GetMassData(&data);
    const float mass = b.rb->_mass;
    // The colliders' shape of inertia scaled to the set mass; without area, a unit disc's.
    if (data.mass > 0) {
        // Box2D gives the inertia about the body's origin, so the part due to the centre's offset
        // is taken off, the rest scaled, and the offset part added for the new mass. With mass 2,
        // centre at distance 1 and inertia 5, the rest is 3; a set mass of 4 gives 3 * 2 + 4 * 1 =
        // 10.
        const float centreTerm = data.mass * b2Dot(data.center, data.center);
        data.I = (data.I - centreTerm) * (mass / data.mass) + mass * b2Dot(data.center, data.center);
    } else {
        data.I = mass * 0.5f;
    }
    data.mass = mass;
    body.SetMassData(&data);
}

void Physics2DWorld::BuildBody(int slot) {
    BodyRecord& b = _bodies[static_cast<size_t>(slot)];
    b.dirty = false;
    // A body that exists keeps its pose and velocity; only the settings are applied again.
    if (!b.body) {
        const Pose2D pose = PoseOf(*b.rb->GetTransform());
        b2BodyDef def;
        def.position = B2(pose.position);
        def.angle = pose.angle;
        def.linearVelocity = B2(b.rb->_velocity);
        def.angularVelocity = glm::radians(b.rb->_angularVelocity);
        b.body = _world->CreateBody(&def);
        // The body already stands where the transform is, so Sync must not take this version for a
        // move.
        b.version = b.rb->GetTransform()->ChangeVersion();
    }
    ApplySettings(b);
}

void Physics2DWorld::BuildFixtures(int slot) {
    ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    r.dirty = false;
    // The old shapes go first, which lets Sync call this again for a collider that has moved or
    // been scaled.
    DropFixtures(r);
    Collider2D& c = *r.collider;
    const Pose2D pose = PoseOf(*c.GetTransform());
    Pose2D ownerPose;
    if (r.body >= 0) {
        r.owner = _bodies[static_cast<size_t>(r.body)].body;
        if (!r.owner) return;
        // The pose comes from the Box2D body and not from the transform, since fixtures are placed
        // relative to the body.
        ownerPose = Pose2D{Gl(r.owner->GetPosition()), r.owner->GetAngle(), Vector2(1)};
    } else {
        // Without a rigidbody the collider gets a private body, static by Box2D's default, that
        // Sync moves along with the transform.
        b2BodyDef def;
        def.position = B2(pose.position);
        def.angle = pose.angle;
        r.own = _world->CreateBody(&def);
        r.owner = r.own;
        ownerPose = Pose2D{pose.position, pose.angle, Vector2(1)};
    }
    r.version = c.GetTransform()->ChangeVersion();
    r.layer = c.GetSceneObject()->GetLayer();
    // A point of the collider's local plane in its owner's frame.
    auto local = [&](const Vector2& p) {
        // Offset, scale, turn and shift lead to the world; undoing the owner's shift and turn
        // leads into its frame. A collider at (3, 0) on a body at (1, 0) turned by 90 degrees: its
        // centre differs by (2, 0), and turning that back gives (0, -2).
        const Vector2 world = pose.position + Rotate((p + c._offset) * pose.scale, pose.angle);
        return B2(Rotate(world - ownerPose.position, -ownerPose.angle));
    };
    b2FixtureDef def;
    def.friction = c._friction;
    def.restitution = c._bounciness;
    // A trigger adds no mass to its body, and negative densities, which Box2D does not accept,
    // become zero.
    def.density = c._isTrigger ? 0.0f : std::max(c._density, 0.0f);
    def.isSensor = c._isTrigger;
    def.userData.pointer = static_cast<uintptr_t>(slot) + 1;
    auto add = [&](const b2Shape& shape) {
        def.shape = &shape;
        r.fixtures.push_back(r.owner->CreateFixture(&def));
    };
    // Adds one convex outline of at most b2_maxPolygonVertices points, the size of the local
    // array; callers pass a box, a triangle or an outline they have checked.
    auto polygon = [&](const Vector2* points, int n) {
        b2Vec2 v[b2_maxPolygonVertices];
        for (int i = 0; i < n; ++i) v[i] = local(points[i]);
        // Box2D takes only outlines with an area, corners apart by more than its slop.
        float area = 0;
        for (int i = 0; i < n; ++i) {
            area += b2Cross(v[i], v[(i + 1) % n]);
            // Both sides are squared: one pair of neighbouring corners closer than twice the slop
            // drops the whole polygon.
            if (b2DistanceSquared(v[i], v[(i + 1) % n]) < 4 * b2_linearSlop * b2_linearSlop) return;
        }
        // The sum is twice the area. Its sign does not matter, since a mirrored scale turns the
        // outline round and Box2D builds its own hull from the points.
        if (std::fabs(area) * 0.5f < 1e-5f) return;
        b2PolygonShape shape;
        shape.Set(v, n);
        add(shape);
    };
    switch (c.GetKind()) {
        case Collider2D::Kind::Box: {
            const Vector2 h = glm::abs(static_cast<const BoxCollider2D&>(c).Size()) * 0.5f;
            if (h.x * std::fabs(pose.scale.x) < 1e-4f || h.y * std::fabs(pose.scale.y) < 1e-4f) break;
            const Vector2 corners[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
            polygon(corners, 4);
            break;
        }
        case Collider2D::Kind::Circle: {
            b2CircleShape shape;
            shape.m_p = local(Vector2(0));
            // A Box2D circle cannot become an ellipse, so the larger scale wins: radius 0.5 at
            // scale (2, 3) gives 1.5.
            shape.m_radius = std::fabs(static_cast<const CircleCollider2D&>(c).Radius()) *
                             std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y));
            if (shape.m_radius >= 1e-4f) add(shape);
            break;
        }
        case Collider2D::Kind::Polygon: {
            const auto& points = static_cast<const PolygonCollider2D&>(c).Points();
            if (points.size() < 3) break;
            // An outline that fits into one Box2D polygon stays whole. Others are cut into
            // triangles: with a limit of 8 vertices, a convex outline of 9 points becomes 7
            // triangles on the same collider.
            if (points.size() <= static_cast<size_t>(b2_maxPolygonVertices) && Convex(points)) {
                polygon(points.data(), static_cast<int>(points.size()));
                break;
            }
            std::vector<std::array<Vector2, 3>> triangles;
            Triangulate(points, triangles);
            for (const auto& t : triangles) polygon(t.data(), 3);
            break;
        }
        case Collider2D::Kind::Edge: {
            const auto& points = static_cast<const EdgeCollider2D&>(c).Points();
            // The points form an open line: four points give three segments, and nothing joins the
            // last to the first. Fewer than two points give no fixture.
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                b2Vec2 a = local(points[i]), b = local(points[i + 1]);
                // A segment without length has no direction to collide along, so it is left out.
                if (b2DistanceSquared(a, b) < 1e-10f) continue;
                b2EdgeShape shape;
                shape.SetTwoSided(a, b);
                add(shape);
            }
            break;
        }
    }
    // Creating a fixture with density makes Box2D compute the body's mass anew, so the rigidbody's
    // own mass setting is applied once more.
    if (r.body >= 0) ApplyMass(_bodies[static_cast<size_t>(r.body)]);
}

void Physics2DWorld::BuildJoint(int slot) {
    JointRecord& jr = _joints[static_cast<size_t>(slot)];
    jr.dirty = false;
    DestroyJoint(jr);
    Joint2D& j = *jr.joint;
    // A joint that broke in Step stays unbuilt even if something marks it dirty again.
    if (j._broken) return;
    Rigidbody2D* own = j.GetComponent<Rigidbody2D>();
    if (!own || own->_slot < 0 || !_bodies[static_cast<size_t>(own->_slot)].body) {
        // Warned once per registration, since every change to the joint's settings can lead here
        // again.
        if (!jr.warned) Log::Warning(std::string(j.TypeName()) + " on '" + j.GetSceneObject()->GetName() + "' needs an active Rigidbody2D on its object");
        jr.warned = true;
        return;
    }
    Rigidbody2D* other = j.ConnectedBody();
    // A joint connected to its own body is treated as one connected to the world.
    if (other == own) other = nullptr;
    if (other && (other->_slot < 0 || !_bodies[static_cast<size_t>(other->_slot)].body)) return;
    b2Body* a = _bodies[static_cast<size_t>(own->_slot)].body;
    b2Body* b = other ? _bodies[static_cast<size_t>(other->_slot)].body : &Ground();
    const Vector3 anchor3 = own->GetTransform()->TransformPoint(Vector3(j._anchor, 0));
    const Vector2 anchorWorld(anchor3.x, anchor3.y);
    // Places the second anchor on the first and writes it back to the component: in the other
    // body's local space, or as a world point when there is no other body. It is worked out afresh
    // at every build.
    if (j._autoConfigure) {
        if (other) {
            Vector3 l = other->GetTransform()->InverseTransformPoint(anchor3);
            j._connectedAnchor = Vector2(l.x, l.y);
        } else {
            j._connectedAnchor = anchorWorld;
        }
    }
    Vector2 connectedWorld = j._connectedAnchor;
    if (other) {
        Vector3 w = other->GetTransform()->TransformPoint(Vector3(j._connectedAnchor, 0));
        connectedWorld = Vector2(w.x, w.y);
    }
    b2Joint* joint = nullptr;
    switch (j.GetKind()) {
        case Joint2D::Kind::Hinge: {
            auto& h = static_cast<HingeJoint2D&>(j);
            b2RevoluteJointDef def;
            def.bodyA = a;
            def.bodyB = b;
            def.localAnchorA = a->GetLocalPoint(B2(anchorWorld));
            def.localAnchorB = b->GetLocalPoint(B2(connectedWorld));
            // The angle between the bodies at build time counts as zero, and the limits are
            // measured from it. Bodies at 10 and 40 degrees give a reference of 30; turning the
            // second to 60 then reads as 20.
            def.referenceAngle = b->GetAngle() - a->GetAngle();
            def.enableLimit = h.useLimits;
            // Box2D expects the lower limit not to exceed the upper, so the two are sorted and may
            // be given either way round.
            def.lowerAngle = glm::radians(std::min(h.lowerAngle, h.upperAngle));
            def.upperAngle = glm::radians(std::max(h.lowerAngle, h.upperAngle));
            def.enableMotor = h.useMotor;
            def.motorSpeed = glm::radians(h.motorSpeed);
            def.maxMotorTorque = h.maxMotorTorque;
            def.collideConnected = j._enableCollision;
            joint = _world->CreateJoint(&def);
            break;
        }
        case Joint2D::Kind::Spring:
        case Joint2D::Kind::Distance: {
            b2DistanceJointDef def;
            // Initialize also sets def.length to the present distance between the anchors, which
            // the auto-configured distances below take over.
            def.Initialize(a, b, B2(anchorWorld), B2(connectedWorld));
            def.collideConnected = j._enableCollision;
            if (j.GetKind() == Joint2D::Kind::Spring) {
                auto& s = static_cast<SpringJoint2D&>(j);
                if (s.autoConfigureDistance) s.distance = def.length;
                def.length = std::max(s.distance, b2_linearSlop);
                def.minLength = 0;
                def.maxLength = FAR_AWAY;
                // With a frequency, stiffness and damping are derived from it and the two bodies'
                // masses, and the length may vary between 0 and FAR_AWAY. Without one, equal
                // bounds turn the spring into a rigid rod.
                if (s.frequency > 0) b2LinearStiffness(def.stiffness, def.damping, s.frequency, s.dampingRatio, a, b);
                else def.minLength = def.maxLength = def.length;
            } else {
                auto& d = static_cast<DistanceJoint2D&>(j);
                if (d.autoConfigureDistance) d.distance = def.length;
                def.length = std::max(d.distance, b2_linearSlop);
                // With maxDistanceOnly the joint works like a rope, slack at anything shorter;
                // otherwise equal bounds hold it at exactly this length.
                def.minLength = d.maxDistanceOnly ? 0.0f : def.length;
                def.maxLength = def.length;
            }
            joint = _world->CreateJoint(&def);
            break;
        }
        case Joint2D::Kind::Fixed: {
            auto& f = static_cast<FixedJoint2D&>(j);
            b2WeldJointDef def;
            // Holds the bodies at their present relative angle and pins both at the one anchor, so
            // the connected anchor plays no part here.
            def.Initialize(a, b, B2(anchorWorld));
            def.collideConnected = j._enableCollision;
            // Stiffness left at Box2D's default of zero makes the weld rigid.
            if (f.frequency > 0) b2AngularStiffness(def.stiffness, def.damping, f.frequency, f.dampingRatio, a, b);
            joint = _world->CreateJoint(&def);
            break;
        }
    }
    jr.b2 = joint;
    // DropJointsOf finds the joint by these slots when one of its bodies goes away.
    jr.bodyA = own->_slot;
    jr.bodyB = other ? other->_slot : -1;
}

void Physics2DWorld::Flush() {
    // Queries call this too, so the usual case with nothing pending has to end at once.
    if (!_anyDirty && !_topologyDirty) return;
    // Attachments come first, as a collider that changes its body is marked dirty here and then
    // rebuilt below.
    if (_topologyDirty) {
        _topologyDirty = false;
        ResolveAttachments();
    }
    _anyDirty = false;
    // Fixtures attach to bodies, and joints read their bodies' poses and masses, so this order
    // must stay.
    for (size_t i = 0; i < _bodies.size(); ++i)
        if (_bodies[i].rb && _bodies[i].dirty) BuildBody(static_cast<int>(i));
    for (size_t i = 0; i < _colliders.size(); ++i)
        if (_colliders[i].collider && _colliders[i].dirty) BuildFixtures(static_cast<int>(i));
    for (size_t i = 0; i < _joints.size(); ++i)
        if (_joints[i].joint && _joints[i].dirty) BuildJoint(static_cast<int>(i));
}

// ---------------------------------------------------------------------------------------------
// The step

void Physics2DWorld::Sync() {
    Flush();
    for (auto& b : _bodies) {
        if (!b.rb || !b.body) continue;
        const uint64_t v = b.rb->GetTransform()->ChangeVersion();
        // The same version means nobody moved the transform since the body was built or the step
        // last wrote it.
        if (v == b.version) continue;
        b.version = v;
        const Pose2D pose = PoseOf(*b.rb->GetTransform());
        b.body->SetTransform(B2(pose.position), pose.angle);
        // Box2D does not simulate a sleeping body, so one that was moved must wake to fall or to
        // meet its new neighbours.
        b.body->SetAwake(true);
    }
    for (size_t i = 0; i < _colliders.size(); ++i) {
        ColliderRecord& r = _colliders[i];
        if (!r.collider) continue;
        // The layer is compared on every sync instead of being reported by the object. Refilter
        // makes Box2D ask the layer filter again about contacts that already exist.
        const int layer = r.collider->GetSceneObject()->GetLayer();
        if (layer != r.layer) {
            r.layer = layer;
            for (b2Fixture* f : r.fixtures) f->Refilter();
        }
        const uint64_t v = r.collider->GetTransform()->ChangeVersion();
        if (v == r.version) continue;
        r.version = v;
        if (r.own) {
            const Pose2D pose = PoseOf(*r.collider->GetTransform());
            r.own->SetTransform(B2(pose.position), pose.angle);
            // A scale change needs new shapes.
            BuildFixtures(static_cast<int>(i));
        } else if (r.body >= 0) {
            // Moved against its body (a child collider): new shapes in the body's frame.
            const BodyRecord& b = _bodies[static_cast<size_t>(r.body)];
            // A collider on the rigidbody's own object is carried along when the body moves, so it
            // keeps its shapes.
            if (b.rb && r.collider->GetTransform() != b.rb->GetTransform()) BuildFixtures(static_cast<int>(i));
        }
    }
}

void Physics2DWorld::PreStep() {
    Sync();
    const float dt = Time::FixedDeltaTime();
    for (auto& b : _bodies) {
        if (!b.rb || !b.body) continue;
        // Kept for relativeVelocity: once the step has solved the contacts, the speed at impact is
        // gone.
        b.velocityBefore = b.body->GetLinearVelocity();
        // With no time step the move stays queued, since the speeds below divide by dt.
        if (!(b.hasMovePosition || b.hasMoveRotation) || dt <= 0) continue;
        // A half that was not asked for falls back to where the body is now, so moving the
        // position does not turn it.
        const b2Vec2 target = b.hasMovePosition ? B2(b.movePosition) : b.body->GetPosition();
        const float angle = b.hasMoveRotation ? b.moveAngle : b.body->GetAngle();
        if (b.body->GetType() == b2_kinematicBody) {
            // Travel there during the step, pushing what is in the way.
            b.savedVelocity = b.body->GetLinearVelocity();
            b.savedAngular = b.body->GetAngularVelocity();
            b.restoreVelocity = true;
            // The speed that covers the way in one step: 0.5 units in 0.02 seconds gives 25 units
            // per second. Step puts the saved velocity back afterwards.
            b.body->SetLinearVelocity((1.0f / dt) * (target - b.body->GetPosition()));
            b.body->SetAngularVelocity((angle - b.body->GetAngle()) / dt);
        } else {
            // Other body types jump straight to the target and keep their velocity.
            b.body->SetTransform(target, angle);
        }
        b.body->SetAwake(true);
        b.hasMovePosition = b.hasMoveRotation = false;
    }
}

void Physics2DWorld::Step() {
    const float dt = Time::FixedDeltaTime();
    // Eight velocity and three position iterations per step; more make stacks and joints stiffer
    // and cost more time.
    if (dt > 0) _world->Step(dt, 8, 3);
    for (auto& b : _bodies) {
        if (!b.rb || !b.body) continue;
        // The travel speed was meant for this one step; left in place, the body would go on past
        // its target.
        if (b.restoreVelocity) {
            b.body->SetLinearVelocity(b.savedVelocity);
            b.body->SetAngularVelocity(b.savedAngular);
            b.restoreVelocity = false;
        }
        // Static and sleeping bodies have not moved, so their transforms and change versions are
        // left alone.
        if (b.body->GetType() == b2_staticBody || !b.body->IsAwake()) continue;
        Transform& t = *b.rb->GetTransform();
        const b2Vec2 p = b.body->GetPosition();
        // The simulation knows nothing of depth, so the transform's own z is carried over.
        const float z = t.Position().z;
        t.SetPositionAndRotation(Vector3(p.x, p.y, z), glm::angleAxis(b.body->GetAngle(), Vector3(0, 0, 1)));
        // Read after the write, so the next Sync does not take the step's own result for a move
        // from outside. The same goes for the body's colliders below, or child colliders carried
        // along could be rebuilt after each step.
        b.version = t.ChangeVersion();
        for (auto& c : _colliders)
            if (c.collider && c.body >= 0 && _bodies[static_cast<size_t>(c.body)].rb == b.rb)
                c.version = c.collider->GetTransform()->ChangeVersion();
    }
    // Joints pulled harder than their break force break.
    if (dt > 0)
        for (auto& j : _joints) {
            // A break force that is infinite marks a joint that cannot break.
            if (!j.joint || !j.b2 || !std::isfinite(j.joint->_breakForce)) continue;
            // Box2D turns the impulse of the last step into a force, for which it needs the
            // inverse of the time step.
            if (j.b2->GetReactionForce(1.0f / dt).Length() <= j.joint->_breakForce) continue;
            DestroyJoint(j);
            // Set before the component is destroyed, so BuildJoint does not make the joint again
            // while the component is still around.
            j.joint->_broken = true;
            Destroy(j.joint);
        }
}

// The angle since the joint was built, in degrees, or 0 while there is no Box2D joint. The cast
// holds because BuildJoint makes a revolute joint for each hinge.
float Physics2DWorld::HingeAngle(const HingeJoint2D& j) const {
    if (j._slot < 0) return 0;
    auto* r = static_cast<b2RevoluteJoint*>(_joints[static_cast<size_t>(j._slot)].b2);
    return r ? glm::degrees(r->GetJointAngle()) : 0.0f;
}

void Physics2DWorld::SetGravity(const Vector2& g) {
    gravity = g;
    _world->SetGravity(B2(g));
    // Sleeping bodies would otherwise hang still under the new gravity until something touched
    // them.
    for (auto& b : _bodies)
        if (b.body) b.body->SetAwake(true);
}

void Physics2DWorld::SetLayerCollision(int a, int b, bool collide) {
    // Checked first, because shifting a 32-bit word by 32 or more, or by a negative count, is
    // undefined.
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("Physics2D: layers are numbered 0 to 31, not " + std::to_string(a < 0 || a > 31 ? a : b));
        return;
    }
    // Both rows are changed, so the matrix stays symmetric and the order of a and b does not
    // matter: layers 3 and 5 use bit 5 of row 3 and bit 3 of row 5.
    if (collide) {
        _layerMatrix[static_cast<size_t>(a)] |= 1u << b;
        _layerMatrix[static_cast<size_t>(b)] |= 1u << a;
    } else {
        _layerMatrix[static_cast<size_t>(a)] &= ~(1u << b);
        _layerMatrix[static_cast<size_t>(b)] &= ~(1u << a);
    }
    // Contacts that already exist were let through under the old matrix, so Box2D has to ask about
    // them again.
    for (auto& r : _colliders)
        for (b2Fixture* f : r.fixtures) f->Refilter();
}

// Turns a slot and serial noted earlier back into the collider. Gives null if the collider was
// removed, its slot was taken by another or it is marked as destroyed, any of which a hook can
// cause between two calls.
Collider2D* Physics2DWorld::Live(int slot, uint32_t serial) const {
    if (slot < 0 || slot >= static_cast<int>(_colliders.size())) return nullptr;
    const ColliderRecord& r = _colliders[static_cast<size_t>(slot)];
    if (!r.collider || r.serial != serial || r.collider->IsDestroyed()) return nullptr;
    return r.collider;
}

// ---------------------------------------------------------------------------------------------
// Contacts

void Physics2DWorld::CollectContacts() {
    _previous.swap(_pairs);
    _previousOrder.swap(_order);
    _pairs.clear();
    _order.clear();
    for (b2Contact* c = _world->GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching() || !c->IsEnabled()) continue;
        b2Fixture* fa = c->GetFixtureA();
        b2Fixture* fb = c->GetFixtureB();
        const uintptr_t ua = fa->GetUserData().pointer, ub = fb->GetUserData().pointer;
        if (!ua || !ub) continue;
        int ca = static_cast<int>(ua - 1), cb = static_cast<int>(ub - 1);
        if (ca == cb || !_colliders[static_cast<size_t>(ca)].collider || !_colliders[static_cast<size_t>(cb)].collider) continue;
        uint32_t sa = _colliders[static_cast<size_t>(ca)].serial, sb = _colliders[static_cast<size_t>(cb)].serial;
        const bool swap = sb < sa;
        Pair p;
        p.key = swap ? (uint64_t(sb) << 32 | sa) : (uint64_t(sa) << 32 | sb);
        p.a = swap ? cb : ca;
        p.b = swap ? ca : cb;
        p.serialA = swap ? sb : sa;
        p.serialB = swap ? sa : sb;
        p.trigger = fa->IsSensor() || fb->IsSensor();
        if (!p.trigger) {
            b2WorldManifold wm;
            c->GetWorldManifold(&wm);
            p.count = std::min(c->GetManifold()->pointCount, 2);
            // Box2D's normal points from A to B; the pair's points towards its collider a.
            const Vector2 n = Gl(wm.normal);
            p.normal = swap ? n : -n;
            for (int k = 0; k < p.count; ++k) {
                p.points[static_cast<size_t>(k)] = Gl(wm.points[k]);
                p.separations[static_cast<size_t>(k)] = wm.separations[k];
            }
        }
        _pairs.push_back(p);
    }
    CollectKinematicTriggers();
    for (size_t i = 0; i < _pairs.size(); ++i) _order.push_back({_pairs[i].key, static_cast<uint32_t>(i)});
    std::sort(_order.begin(), _order.end());
    // A collider of several fixtures (a cut polygon, an edge line) is one pair.
    _order.erase(std::unique(_order.begin(), _order.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
                 _order.end());
    _events.clear();
    size_t i = 0, j = 0;
    while (i < _order.size() || j < _previousOrder.size()) {
        if (j == _previousOrder.size() || (i < _order.size() && _order[i].first < _previousOrder[j].first)) {
            _events.push_back({0, static_cast<int>(_order[i++].second)});
        } else if (i == _order.size() || _previousOrder[j].first < _order[i].first) {
            _events.push_back({2, static_cast<int>(_previousOrder[j++].second)});
        } else {
            _events.push_back({1, static_cast<int>(_order[i++].second)});
            ++j;
        }
    }
}

// Box2D makes contacts only where a dynamic body takes part, so a trigger on a kinematic body
// never meets a static or kinematic collider there (nor a static trigger a kinematic body).
// Those pairs are found here: every fixture of a kinematic body against what its bounds meet
// in the broad phase, when either side is a trigger, the layers collide and the shapes overlap.
void Physics2DWorld::CollectKinematicTriggers() {
    struct Query final : b2QueryCallback {
        bool ReportFixture(b2Fixture* g) override {
            b2Body* other = g->GetBody();
            if (other == body || other->GetType() == b2_dynamicBody) return true;
            if (!f->IsSensor() && !g->IsSensor()) return true;
            // Two kinematic bodies: the pair once, from the one created first.
            if (other->GetType() == b2_kinematicBody && other < body) return true;
            const uintptr_t ug = g->GetUserData().pointer;
            if (!ug || !world->LayersCollide(world->LayerOf(f), world->LayerOf(g))) return true;
            for (int k = 0; k < g->GetShape()->GetChildCount(); ++k)
                if (b2TestOverlap(f->GetShape(), child, g->GetShape(), k, body->GetTransform(), other->GetTransform())) {
                    world->AddTriggerPair(static_cast<int>(f->GetUserData().pointer - 1), static_cast<int>(ug - 1));
                    break;
                }
            return true;
        }
        Physics2DWorld* world;
        b2Body* body;
        b2Fixture* f;
        int child;
    } query;
    query.world = this;
    for (const BodyRecord& b : _bodies) {
        if (!b.rb || !b.body || b.body->GetType() != b2_kinematicBody || !b.body->IsEnabled()) continue;
        query.body = b.body;
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
            if (!f->GetUserData().pointer) continue;
            query.f = f;
            for (int k = 0; k < f->GetShape()->GetChildCount(); ++k) {
                query.child = k;
                _world->QueryAABB(&query, f->GetAABB(k));
            }
        }
    }
}

void Physics2DWorld::AddTriggerPair(int ca, int cb) {
    if (ca == cb || !_colliders[static_cast<size_t>(ca)].collider || !_colliders[static_cast<size_t>(cb)].collider) return;
    const uint32_t sa = _colliders[static_cast<size_t>(ca)].serial, sb = _colliders[static_cast<size_t>(cb)].serial;
    const bool swap = sb < sa;
    Pair p;
    p.key = swap ? (uint64_t(sb) << 32 | sa) : (uint64_t(sa) << 32 | sb);
    p.a = swap ? cb : ca;
    p.b = swap ? ca : cb;
    p.serialA = swap ? sb : sa;
    p.serialB = swap ? sa : sb;
    p.trigger = true;
    _pairs.push_back(p);
}

void Physics2DWorld::DispatchContacts() {
    static const char* TRIGGER_HOOKS[3] = {"OnTriggerEntered2D", "OnTriggerStayed2D", "OnTriggerExited2D"};
    static const char* COLLISION_HOOKS[3] = {"OnCollisionEntered2D", "OnCollisionStayed2D", "OnCollisionExited2D"};
    for (size_t e = 0; e < _events.size(); ++e) {
        const Event ev = _events[e];
        const Pair& pair = ev.kind == 2 ? _previous[static_cast<size_t>(ev.index)] : _pairs[static_cast<size_t>(ev.index)];
        // Each collider gets its turn as self, so both objects hear of the same pair.
        for (int side = 0; side < 2; ++side) {
            Collider2D* self = side == 0 ? Live(pair.a, pair.serialA) : Live(pair.b, pair.serialB);
            Collider2D* other = side == 0 ? Live(pair.b, pair.serialB) : Live(pair.a, pair.serialA);
            // If either collider is gone, neither side is told, not even of the exit.
            if (!self || !other) break;
            SceneObject* targets[2] = {self->GetSceneObject(), nullptr};
            // The rigidbody's object is told as well when the collider sits on a child, so a
            // behaviour beside the body hears of all its parts.
            if (Rigidbody2D* rb = AttachedBody(*self); rb && rb->GetSceneObject() != targets[0]) targets[1] = rb->GetSceneObject();
            Collision2D collision;
            if (!pair.trigger) {
                collision.collider = other;
                collision.otherCollider = self;
                collision.rigidbody = AttachedBody(*other);
                // An exit has no present contact, so the points of the last step are not passed
                // on.
                collision.contactCount = ev.kind == 2 ? 0 : pair.count;
                // The stored normal points towards collider a, which is self on side 0; turning it
                // round for side 1 makes it point towards self both times.
                const float sign = side == 0 ? 1.0f : -1.0f;
                for (int k = 0; k < collision.contactCount; ++k) {
                    auto& cp = collision.contacts[static_cast<size_t>(k)];
                    cp.point = pair.points[static_cast<size_t>(k)];
                    cp.normal = pair.normal * sign;
                    cp.separation = pair.separations[static_cast<size_t>(k)];
                }
                // Uses the speeds PreStep noted before the contacts were solved. A ball falling at
                // (0, -5) onto a floor without a rigidbody gets (0, 0) - (0, -5) = (0, 5), and the
                // floor's side gets (0, -5).
                auto velocity = [this](Collider2D& c) {
                    Rigidbody2D* rb = AttachedBody(c);
                    if (!rb || rb->_slot < 0) return Vector2(0);
                    return Gl(_bodies[static_cast<size_t>(rb->_slot)].velocityBefore);
                };
                collision.relativeVelocity = velocity(*other) - velocity(*self);
            }
            for (SceneObject* target : targets) {
                // Asked again for each target, because a hook on the first may have destroyed the
                // other collider.
                if (!target || !Live(side == 0 ? pair.b : pair.a, side == 0 ? pair.serialB : pair.serialA)) continue;
                if (pair.trigger) {
                    World::Get().SendToBehaviours(*target, TRIGGER_HOOKS[ev.kind], [&](Behaviour& b) {
                        if (ev.kind == 0) b.OnTriggerEntered2D(*other);
                        else if (ev.kind == 1) b.OnTriggerStayed2D(*other);
                        else b.OnTriggerExited2D(*other);
                    });
                } else {
                    World::Get().SendToBehaviours(*target, COLLISION_HOOKS[ev.kind], [&](Behaviour& b) {
                        if (ev.kind == 0) b.OnCollisionEntered2D(collision);
                        else if (ev.kind == 1) b.OnCollisionStayed2D(collision);
                        else b.OnCollisionExited2D(collision);
                    });
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

bool Physics2DWorld::Passes(b2Fixture* f, uint32_t mask) const {
    if (!f->GetUserData().pointer) return false;
    // Bit n stands for layer n, so a mask of ~(1u << 2) passes every layer but 2.
    if (!((mask >> LayerOf(f)) & 1u)) return false;
    return queriesHitTriggers || !f->IsSensor();
}

namespace {

// Box2D calls ReportFixture for each fixture whose bounds meet the search box; TestPoint then
// decides. Returning true goes on, false ends the search, here once the buffer is full. A collider
// with several fixtures is listed once.
struct PointQuery final : b2QueryCallback {
    const Physics2DWorld* world;
    b2Vec2 point;
    uint32_t mask;
    Collider2D** results;
    int capacity;
    int count = 0;
    bool ReportFixture(b2Fixture* f) override {
        if (!world->Passes(f, mask) || !f->TestPoint(point)) return true;
        Collider2D* c = world->ColliderOf(f);
        for (int i = 0; i < count; ++i)
            if (results[i] == c) return true;
        if (count < capacity) results[count++] = c;
        return count < capacity;
    }
};

// Works like PointQuery, but tests the true shapes against the circle, since bounds that overlap
// do not yet mean touching. Colliders already listed are skipped before that costlier test.
struct CircleQuery final : b2QueryCallback {
    const Physics2DWorld* world;
    b2CircleShape circle;
    uint32_t mask;
    Collider2D** results;
    int capacity;
    int count = 0;
    bool ReportFixture(b2Fixture* f) override {
        if (!world->Passes(f, mask)) return true;
        Collider2D* c = world->ColliderOf(f);
        for (int i = 0; i < count; ++i)
            if (results[i] == c) return true;
        // The circle's centre is already in world coordinates, so its transform changes nothing.
        const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
        bool touching = false;
        for (int child = 0; child < f->GetShape()->GetChildCount() && !touching; ++child)
            touching = b2TestOverlap(f->GetShape(), child, &circle, 0, f->GetBody()->GetTransform(), identity);
        if (touching && count < capacity) results[count++] = c;
        return count < capacity;
    }
};

// Gathers hits while Box2D walks along the ray, in no promised order. The value returned steers
// the walk: -1 ignores the fixture, a fraction shortens the ray to that point, and 1 goes on at
// full length.
struct RayQuery final : b2RayCastCallback {
    const Physics2DWorld* world;
    uint32_t mask;
    RaycastHit2D* results;
    int capacity;
    int count = 0;
    bool closest;
    float length;
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        if (!world->Passes(f, mask)) return -1;  // not this one; go on
        RaycastHit2D hit;
        hit.point = Gl(point);
        hit.normal = Gl(normal);
        hit.fraction = fraction;
        hit.distance = fraction * length;
        hit.collider = world->ColliderOf(f);
        if (closest) {
            if (count == 0 || fraction < results[0].fraction) results[0] = hit;
            count = 1;
            // Cutting the ray here spares Box2D everything farther away, so later reports can only
            // be nearer.
            return fraction;
        }
        // One hit per collider, its nearest; the nearest ones when the buffer is full.
        for (int i = 0; i < count; ++i)
            if (results[i].collider == hit.collider) {
                if (fraction < results[i].fraction) results[i] = hit;
                return 1;
            }
        if (count < capacity) {
            results[count++] = hit;
        } else {
            // With 0.2 and 0.9 in a full buffer of two, a hit at 0.5 replaces the 0.9, while one
            // at 0.95 is dropped.
            int farthest = 0;
            for (int i = 1; i < count; ++i)
                if (results[i].fraction > results[farthest].fraction) farthest = i;
            if (fraction < results[farthest].fraction) results[farthest] = hit;
        }
        return 1;
    }
};

}  // namespace

int Physics2DWorld::OverlapPoint(const Vector2& point, uint32_t mask, Collider2D** results, int capacity) {
    if (!results || capacity <= 0 || !std::isfinite(point.x) || !std::isfinite(point.y)) return 0;
    Flush();
    PointQuery q;
    q.world = this;
    q.point = B2(point);
    q.mask = mask;
    q.results = results;
    q.capacity = capacity;
    b2AABB box;
    // The tree is searched by boxes, so the point gets a tiny one; TestPoint still checks the
    // exact point.
    box.lowerBound = q.point - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = q.point + b2Vec2(1e-4f, 1e-4f);
    _world->QueryAABB(&q, box);
    return q.count;
}

int Physics2DWorld::OverlapCircle(const Vector2& center, float radius, uint32_t mask, Collider2D** results, int capacity) {
    if (!results || capacity <= 0 || !std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius) || radius < 0)
        return 0;
    Flush();
    CircleQuery q;
    q.world = this;
    q.circle.m_p = B2(center);
    // A radius of zero is allowed and becomes a tiny circle, so the search still has some extent.
    q.circle.m_radius = std::max(radius, 1e-4f);
    q.mask = mask;
    q.results = results;
    q.capacity = capacity;
    b2AABB box;
    box.lowerBound = q.circle.m_p - b2Vec2(q.circle.m_radius, q.circle.m_radius);
    box.upperBound = q.circle.m_p + b2Vec2(q.circle.m_radius, q.circle.m_radius);
    _world->QueryAABB(&q, box);
    return q.count;
}

// Writes at most capacity hits, sorted by distance, and returns their number; input that is not
// finite or a negative distance gives 0, though an infinite distance is fine. Hits that contain
// the origin come from a point query and the rest from Box2D's ray cast, which fills the buffer
// behind them.
int Physics2DWorld::Raycast(const Vector2& origin, const Vector2& direction, float distance, uint32_t mask,
                            RaycastHit2D* results, int capacity, bool closest) {
    if (!results || capacity <= 0 || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(direction.x) ||
        !std::isfinite(direction.y) || std::isnan(distance) || distance < 0)
        return 0;
    Flush();
    const float length = glm::length(direction);
    // Colliders holding the origin: a zero direction asks for nothing else, and a ray that
    // starts inside one hits it at once.
    int count = 0;
    // Box2D's ray cast does not report a solid shape it starts inside, so those colliders are
    // looked up separately, at most 16 of them.
    if (length < 1e-12f || queriesStartInColliders) {
        Collider2D* inside[16];
        const int n = OverlapPoint(origin, mask, inside, closest ? 1 : std::min(capacity, 16));
        for (int i = 0; i < n && count < capacity; ++i) {
            RaycastHit2D hit;
            hit.point = origin;
            // A start inside has no surface point, so the normal faces back along the ray, or is
            // zero when there is no direction.
            hit.normal = length < 1e-12f ? Vector2(0) : -direction / length;
            hit.collider = inside[i];
            results[count++] = hit;
        }
        // Nothing can be nearer than distance 0, so a closest query that found one here is done.
        if (length < 1e-12f || (closest && count > 0)) return count;
    }
    // The end point must be finite. Fractions are of this reach, so with a reach of 50 a fraction
    // of 0.1 means a distance of 5.
    const float reach = std::min(distance, FAR_AWAY);
    // Box2D needs a ray with some length.
    if (reach <= 0) return count;
    RayQuery q;
    q.world = this;
    q.mask = mask;
    q.results = results + count;
    q.capacity = capacity - count;
    q.closest = closest;
    q.length = reach;
    if (q.capacity <= 0) return count;
    const Vector2 dir = direction / length;
    _world->RayCast(&q, B2(origin), B2(origin + dir * reach));
    // Start-inside hits already listed are not listed again.
    int total = count;
    for (int i = 0; i < q.count; ++i) {
        bool seen = false;
        // The ray can still enter another fixture of a collider it started in, such as the next
        // triangle of a cut polygon.
        for (int k = 0; k < count && !seen; ++k) seen = results[k].collider == q.results[i].collider;
        // Closes gaps in place: total never runs ahead of the entry being read, so no unread hit
        // is overwritten.
        if (!seen) results[total++] = q.results[i];
    }
    // Start-inside hits have fraction 0 and so come before hits farther along the ray.
    std::sort(results, results + total, [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    return total;
}

}  // namespace hearth
