#include "app/AnimationShowcase.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "level/LevelManager.h"

using namespace hearth;

namespace chimney::app {

namespace {

// ---------------------------------------------------------------------------------------------
// The reindeer: bones (facing +x, y up) and a mesh skinned over them.

struct BoneDef {
    // Doubles as the scene object's name and as a part of the clip path, so one table entry keeps
    // the two in step.
    const char* name;
    int parent;      // index, -1 for the root object
    Vector3 local;   // position in the parent bone
};

// Hips carry the body; the legs hang from it, the neck rises from its front.
const BoneDef BONES[] = {
    {"Hips", -1, {0, 1.15f, 0}},            // 0
    {"Neck", 0, {0.62f, 0.18f, 0}},         // 1
    {"Head", 1, {0.22f, 0.58f, 0}},         // 2
    {"EarL", 2, {-0.05f, 0.12f, -0.16f}},   // 3
    {"EarR", 2, {-0.05f, 0.12f, 0.16f}},    // 4
    {"Tail", 0, {-0.72f, 0.12f, 0}},        // 5
    {"FrontLegL", 0, {0.5f, -0.22f, -0.2f}},   // 6
    {"FrontShinL", 6, {0, -0.42f, 0}},         // 7
    {"FrontLegR", 0, {0.5f, -0.22f, 0.2f}},    // 8
    {"FrontShinR", 8, {0, -0.42f, 0}},         // 9
    {"BackLegL", 0, {-0.52f, -0.18f, -0.2f}},  // 10
    {"BackShinL", 10, {0, -0.44f, 0}},         // 11
    {"BackLegR", 0, {-0.52f, -0.18f, 0.2f}},   // 12
    {"BackShinR", 12, {0, -0.44f, 0}},         // 13
};
// The index of an entry is its identity: mesh weights, clips and the skin's bone list use these
// numbers directly. A parent must stand before its children, and each shin right after its leg,
// since BuildReindeerMesh takes leg + 1.
constexpr int BONE_COUNT = static_cast<int>(std::size(BONES));

// Sums the offsets up the parent chain, which is enough because no bone is rotated or scaled at
// rest. For Head: (0.22, 0.58) + (0.62, 0.18) + (0, 1.15) = (0.84, 1.91) in x and y.
Vector3 BoneRootPosition(int b) {
    Vector3 p(0);
    for (int i = b; i >= 0; i = BONES[i].parent) p += BONES[i].local;
    return p;
}

// Builds the path from the bone upward, putting each parent in front; the root object itself is
// left out. Bone 7 gives "Hips/FrontLegL/FrontShinL". A clip key reaches its bone through this
// path, so it has to match the hierarchy made in CreateSkinnedReindeer.
std::string BonePath(int b) {
    std::string path = BONES[b].name;
    for (int i = BONES[b].parent; i >= 0; i = BONES[i].parent) path = std::string(BONES[i].name) + "/" + path;
    return path;
}

// Collects round shapes into one vertex list. The four vertex arrays grow together, one entry each
// per vertex, and indices point into them. The Weigh callback receives the finished position in
// the root's space, not a position relative to the shape or to a bone.
class MeshBuilder {
public:
    std::vector<Vector3> positions, normals;
    std::vector<Color> colors;
    std::vector<BoneWeight> weights;
    std::vector<uint32_t> indices;

    using Weigh = std::function<BoneWeight(const Vector3&)>;

    static BoneWeight One(int bone) {
        BoneWeight w;
        w.index = {static_cast<uint8_t>(bone), 0, 0, 0};
        w.weight = {1, 0, 0, 0};
        return w;
    }
    // tb is the share of bone b and the rest goes to a, so the weights add up to 1 as long as tb
    // stays within 0 to 1.
    static BoneWeight Two(int a, int b, float tb) {
        BoneWeight w;
        w.index = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), 0, 0};
        w.weight = {1 - tb, tb, 0, 0};
        return w;
    }

    // An ellipsoid at `center` with radii `r`, turned by `rotation`.
    void Ellipsoid(const Vector3& center, const Vector3& r, const Color& color, const Weigh& weigh,
                   const Quaternion& rotation = IdentityRotation(), int rings = 8, int segments = 14) {
        // Taken before any vertex is added: the shape's indices start here, after the shapes
        // already in the lists.
        auto base = static_cast<uint32_t>(positions.size());
        for (int i = 0; i <= rings; ++i) {
            float v = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(rings);
            // Runs to segments inclusive, so the seam has its vertices twice and a row holds
            // segments + 1 of them. With the defaults that makes 9 x 15 = 135 vertices.
            for (int j = 0; j <= segments; ++j) {
                float u = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
                // The poles lie on the x axis: v = 0 gives (1, 0, 0) and v = pi gives (-1, 0, 0).
                // Each ring circles x.
                Vector3 n(std::cos(v), std::sin(v) * std::cos(u), std::sin(v) * std::sin(u));
                Vector3 p = center + rotation * (n * r);
                positions.push_back(p);
                // Normals divide by the radii where positions multiply. On a stretched ellipsoid
                // the scaled direction would no longer stand upright on the surface, and the
                // shading would be off. No radius may be zero.
                normals.push_back(glm::normalize(rotation * (n / r)));
                colors.push_back(color);
                weights.push_back(weigh(p));
            }
        }
        Grid(base, rings, segments);
    }

    // A round tube from a to b, radius ra at a and rb at b.
    void Tube(const Vector3& a, const Vector3& b, float ra, float rb, const Color& color, const Weigh& weigh,
              int rings = 6, int segments = 10) {
        // The ends must differ, or there is no direction to normalize.
        Vector3 axis = glm::normalize(b - a);
        // Crossing with an axis almost parallel to the tube gives a vector near zero, so steep
        // tubes use x instead of y. The straight legs, with axis (0, -1, 0), take the second
        // branch.
        Vector3 side = std::abs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, Vector3(0, 1, 0)))
                                               : glm::normalize(glm::cross(axis, Vector3(1, 0, 0)));
        // The order of this cross product matters: side x axis makes u run so that Grid's
        // triangles wind the same way as on an ellipsoid. Swapping the operands would turn the
        // tube inside out relative to its caps.
        Vector3 up = glm::cross(side, axis);
        auto base = static_cast<uint32_t>(positions.size());
        for (int i = 0; i <= rings; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(rings);
            Vector3 c = glm::mix(a, b, t);
            float r = glm::mix(ra, rb, t);
            for (int j = 0; j <= segments; ++j) {
                float u = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
                Vector3 n = side * std::cos(u) + up * std::sin(u);
                Vector3 p = c + n * r;
                positions.push_back(p);
                normals.push_back(n);
                colors.push_back(color);
                weights.push_back(weigh(p));
            }
        }
        Grid(base, rings, segments);
        // Round caps.
        Ellipsoid(a, Vector3(ra), color, weigh, IdentityRotation(), 4, segments);
        // The caps are whole ellipsoids with the tube's end radius, so half of each lies inside
        // the tube. They use the same weigh callback and thus bend with the end they close.
        Ellipsoid(b, Vector3(rb), color, weigh, IdentityRotation(), 4, segments);
    }

private:
    // Joins neighbouring rows into two triangles per cell and expects (rings + 1) x (segments + 1)
    // vertices from base on, row by row. With base 0 and 14 segments a row is 15 long, so cell i =
    // 1, j = 2 has a = 17 and b = 32, giving 17, 32, 18 and 18, 32, 33.
    void Grid(uint32_t base, int rings, int segments) {
        auto row = static_cast<uint32_t>(segments + 1);
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                uint32_t a = base + static_cast<uint32_t>(i) * row + static_cast<uint32_t>(j);
                uint32_t b = a + row;
                for (uint32_t k : {a, b, a + 1, a + 1, b, b + 1}) indices.push_back(k);
            }
    }
};

// Places each part relative to the rest position of its bone, so changing BONES moves the mesh
// along with the rig. Parts that need to bend get weights for two bones; rigid ones such as the
// nose, the eyes and the antlers follow the head alone.
MeshPtr BuildReindeerMesh() {
    const Color fur(0.55f, 0.36f, 0.2f), belly(0.78f, 0.62f, 0.44f), dark(0.22f, 0.14f, 0.09f);
    const Color nose(0.9f, 0.12f, 0.1f), antler(0.86f, 0.78f, 0.62f), eye(0.05f, 0.05f, 0.06f);
    MeshBuilder m;
    auto at = [](int b) { return BoneRootPosition(b); };
    // Body: an egg over the hips, its front end bending a little with the neck.
    m.Ellipsoid(at(0), Vector3(0.78f, 0.36f, 0.34f), fur, [&](const Vector3& p) {
        // The neck's pull starts at x = 0.35 and would be full at 0.8, where it is still just 0.35
        // of the weight. At x = 0.575, t is 0.5 and the neck gets 0.175, the hips 0.825.
        float t = std::clamp((p.x - 0.35f) / 0.45f, 0.0f, 1.0f);
        return MeshBuilder::Two(0, 1, 0.35f * t);
    });
    m.Ellipsoid(at(0) + Vector3(0.05f, -0.2f, 0), Vector3(0.55f, 0.16f, 0.26f), belly, [](const Vector3&) { return MeshBuilder::One(0); });
    // Neck and head.
    m.Tube(at(1) + Vector3(-0.05f, -0.1f, 0), at(2) + Vector3(0, -0.05f, 0), 0.2f, 0.14f, fur, [&](const Vector3& p) {
        float t = std::clamp((p.y - at(1).y) / (at(2).y - at(1).y), 0.0f, 1.0f);
        // Squaring keeps the lower neck stiff and moves the bend toward the head: halfway up, at y
        // = 1.62, the head bone has a weight of 0.25 rather than 0.5.
        return MeshBuilder::Two(1, 2, t * t);
    });
    auto head = [](const Vector3&) { return MeshBuilder::One(2); };
    m.Ellipsoid(at(2) + Vector3(0.1f, 0.02f, 0), Vector3(0.3f, 0.18f, 0.17f), fur, head,
                glm::angleAxis(glm::radians(-15.0f), Vector3(0, 0, 1)));
    m.Ellipsoid(at(2) + Vector3(0.4f, -0.05f, 0), Vector3(0.08f), nose, head);
    for (float z : {-0.1f, 0.1f}) m.Ellipsoid(at(2) + Vector3(0.2f, 0.09f, z), Vector3(0.035f), eye, head);
    // Antlers: a beam with two tines each side.
    for (float side : {-1.0f, 1.0f}) {
        Vector3 root = at(2) + Vector3(0.0f, 0.14f, 0.08f * side);
        Vector3 top = root + Vector3(-0.12f, 0.42f, 0.18f * side);
        m.Tube(root, top, 0.035f, 0.025f, antler, head, 3, 6);
        m.Tube(root + (top - root) * 0.45f, root + (top - root) * 0.45f + Vector3(0.16f, 0.14f, 0.03f * side), 0.025f,
               0.018f, antler, head, 2, 6);
        m.Tube(root + (top - root) * 0.8f, root + (top - root) * 0.8f + Vector3(0.14f, 0.1f, 0.02f * side), 0.022f,
               0.016f, antler, head, 2, 6);
    }
    // Ears, each on its own bone (they droop when sad).
    for (int ear : {3, 4}) {
        float side = ear == 3 ? -1.0f : 1.0f;
        m.Ellipsoid(at(ear) + Vector3(-0.04f, 0.02f, 0.07f * side), Vector3(0.1f, 0.04f, 0.05f), fur,
                    [ear](const Vector3&) { return MeshBuilder::One(ear); },
                    glm::angleAxis(glm::radians(35.0f * side), Vector3(1, 0, 0)));
    }
    // Tail.
    m.Ellipsoid(at(5) + Vector3(-0.05f, 0.02f, 0), Vector3(0.1f, 0.07f, 0.07f), belly,
                [](const Vector3&) { return MeshBuilder::One(5); });
    // Legs: thigh and shin blend at the knee; dark hooves.
    for (int leg : {6, 8, 10, 12}) {
        int shin = leg + 1;
        Vector3 hip = at(leg), knee = at(shin), hoof = knee + Vector3(0, -0.42f, 0);
        auto weigh = [&, leg, shin](const Vector3& p) {
            float t = std::clamp((hip.y - p.y) / (hip.y - knee.y), 0.0f, 1.0f);
            // t is 0 at the hip and 1 at the knee. The shin's share starts at t = 0.75 and, as t
            // is clamped to 1, reaches 0.5 at the knee. At t = 0.875 it is 0.25.
            float blend = std::clamp((t - 0.75f) / 0.5f, 0.0f, 1.0f);
            return MeshBuilder::Two(leg, shin, blend);
        };
        m.Tube(hip + Vector3(0, 0.12f, 0), knee, 0.11f, 0.07f, fur, weigh);
        m.Tube(knee, hoof, 0.065f, 0.05f, fur, [shin](const Vector3&) { return MeshBuilder::One(shin); });
        m.Ellipsoid(hoof + Vector3(0.02f, -0.02f, 0), Vector3(0.075f, 0.05f, 0.065f), dark,
                    [shin](const Vector3&) { return MeshBuilder::One(shin); });
    }
    auto mesh = std::make_shared<Mesh>("Skinned Reindeer");
    mesh->SetVertices(std::move(m.positions));
    mesh->SetNormals(std::move(m.normals));
    mesh->SetColors(std::move(m.colors));
    mesh->SetBoneWeights(std::move(m.weights));
    mesh->SetTriangles(std::move(m.indices));
    std::vector<Matrix4> bind;
    // A bind pose takes a vertex from the root's space into the bone's rest space. With no
    // rotation or scale at rest, the inverse is just the negated position, (-0.84, -1.91, 0) for
    // Head. A rest rotation in BONES would need a real matrix inverse here.
    for (int b = 0; b < BONE_COUNT; ++b) bind.push_back(glm::translate(Matrix4(1.0f), -BoneRootPosition(b)));
    mesh->SetBindPoses(std::move(bind));
    // Comes after the vertices are set, because the bounds are computed from them.
    mesh->RecalculateBounds();
    return mesh;
}

// ---------------------------------------------------------------------------------------------
// Clips, built key by key.

Quaternion Z(float degrees) { return glm::angleAxis(glm::radians(degrees), Vector3(0, 0, 1)); }
Quaternion X(float degrees) { return glm::angleAxis(glm::radians(degrees), Vector3(1, 0, 0)); }
Quaternion Y(float degrees) { return glm::angleAxis(glm::radians(degrees), Vector3(0, 1, 0)); }

// A looping swing of a bone about z: angle(t) = offset + amplitude x sin(2 pi (t / length + phase)).
void Swing(AnimationClip& clip, int bone, float length, float amplitude, float phase, float offset = 0, int keys = 8) {
    std::vector<std::pair<float, Quaternion>> k;
    // The last key repeats the first angle, a full sine period later, so the loop closes without a
    // jump. Phase is a fraction of the cycle: 0.5 means the opposite swing.
    for (int i = 0; i <= keys; ++i) {
        float t = length * static_cast<float>(i) / static_cast<float>(keys);
        k.emplace_back(t, Z(offset + amplitude * std::sin(glm::two_pi<float>() * (static_cast<float>(i) / keys + phase))));
    }
    clip.AddRotationKeys(BonePath(bone), k, Interpolation::Linear);
}

void Bob(AnimationClip& clip, float length, float height, int cycles, float base = 1.15f) {
    std::vector<std::pair<float, Vector3>> k;
    for (int i = 0; i <= 8; ++i) {
        float t = length * static_cast<float>(i) / 8;
        // abs turns each half sine into a hop, so cycles counts hops per clip. With cycles = 2 the
        // height peaks at keys 2 and 6 and returns to base at key 4. Too many cycles for the eight
        // steps would be lost: with 8, all keys land on base.
        float y = base + height * std::abs(std::sin(glm::pi<float>() * cycles * static_cast<float>(i) / 8));
        // The key replaces the whole local position, so the base height has to be given here; the
        // default 1.15 equals the rest height of Hips, whose x and z are 0.
        k.emplace_back(t, Vector3(0, y, 0));
    }
    clip.AddPositionKeys("Hips", k, Interpolation::Linear);
}

AnimationClipPtr IdleClip() {
    auto c = std::make_shared<AnimationClip>("Idle");
    const float L = 2.4f;
    Bob(*c, L, 0.02f, 1);
    Swing(*c, 1, L, 3, 0, 0);
    Swing(*c, 2, L, 4, 0.25f);
    Swing(*c, 5, L * 0.5f, 18, 0);
    for (int leg : {6, 8, 10, 12}) Swing(*c, leg, L, 1, 0);
    return c;
}

AnimationClipPtr WalkClip() {
    auto c = std::make_shared<AnimationClip>("Walk");
    const float L = 0.9f;
    Bob(*c, L, 0.05f, 2);
    // Diagonal pairs move together; shins fold as the leg comes forward.
    Swing(*c, 6, L, 28, 0);
    Swing(*c, 12, L, 28, 0);
    Swing(*c, 8, L, 28, 0.5f);
    Swing(*c, 10, L, 28, 0.5f);
    // An offset equal to minus the amplitude keeps the shin between -36 and 0 degrees, so the knee
    // never bends past straight. Each shin runs a quarter cycle ahead of its own leg.
    for (int shin : {7, 13}) Swing(*c, shin, L, 18, 0.25f, -18);
    for (int shin : {9, 11}) Swing(*c, shin, L, 18, 0.75f, -18);
    Swing(*c, 1, L, 4, 0.1f, 0);
    Swing(*c, 5, L * 0.5f, 10, 0);
    return c;
}

AnimationClipPtr RunClip() {
    auto c = std::make_shared<AnimationClip>("Run");
    const float L = 0.5f;
    Bob(*c, L, 0.16f, 1, 1.18f);
    // A gallop: the front pair and the back pair reach together, a little apart.
    Swing(*c, 6, L, 50, 0);
    // A phase of 0.08 in a 0.5 s cycle puts this leg 0.04 s ahead of its partner. The back pair
    // has the same gap, half a cycle away from the front.
    Swing(*c, 8, L, 50, 0.08f);
    Swing(*c, 10, L, 48, 0.5f);
    Swing(*c, 12, L, 48, 0.58f);
    for (int shin : {7, 9}) Swing(*c, shin, L, 30, 0.25f, -30);
    // These shins range from -5 to 55 degrees, while the front ones range from -60 to 0, so the
    // back legs fold the other way.
    for (int shin : {11, 13}) Swing(*c, shin, L, 30, 0.75f, 25);
    Swing(*c, 1, L, 8, 0.5f, -12);
    Swing(*c, 5, L * 0.5f, 20, 0, 20);
    return c;
}

AnimationClipPtr DanceClip() {
    auto c = std::make_shared<AnimationClip>("Dance");
    const float L = 1.2f;
    Bob(*c, L, 0.35f, 2, 1.2f);
    // The head spins round once a cycle and the front legs kick in turn.
    std::vector<std::pair<float, Quaternion>> head;
    // The turn needs the keys in between: 0 and 360 degrees are the same orientation, so two end
    // keys alone would show no spin. Steps of 45 degrees fix the direction. The nod about z is
    // applied first and then carried round by the turn.
    for (int i = 0; i <= 8; ++i) head.emplace_back(L * i / 8.0f, Y(45.0f * i) * Z(10 * std::sin(i * 0.785f)));
    c->AddRotationKeys(BonePath(2), head);
    Swing(*c, 6, L, 55, 0, 20);
    Swing(*c, 8, L, 55, 0.5f, 20);
    Swing(*c, 10, L, 15, 0.25f);
    Swing(*c, 12, L, 15, 0.75f);
    Swing(*c, 5, L * 0.25f, 30, 0);
    for (int ear : {3, 4}) {
        std::vector<std::pair<float, Quaternion>> k;
        // i % 2 alternates between 0 and 25 degrees, starting and ending at 0 so that the loop
        // closes. The sign mirrors the two ears.
        for (int i = 0; i <= 4; ++i) k.emplace_back(L * i / 4.0f, X((ear == 3 ? -1 : 1) * 25.0f * (i % 2)));
        c->AddRotationKeys(BonePath(ear), k);
    }
    return c;
}

AnimationClipPtr SadClip() {
    auto c = std::make_shared<AnimationClip>("Sad");
    // A pose to sink into, not a cycle: the keys end in the drooped position, and looping would
    // snap the reindeer upright every 0.8 s.
    c->SetWrapMode(WrapMode::Once);
    const float L = 0.8f;
    c->AddRotationKeys(BonePath(1), {{0, Z(0)}, {L, Z(-55)}}, Interpolation::Cubic);
    // Head is a child of Neck, so the angles add up: -55 and -30 leave the head 85 degrees down.
    c->AddRotationKeys(BonePath(2), {{0, Z(0)}, {L, Z(-30)}}, Interpolation::Cubic);
    c->AddRotationKeys(BonePath(3), {{0, X(0)}, {L, X(-70)}});
    c->AddRotationKeys(BonePath(4), {{0, X(0)}, {L, X(70)}});
    c->AddRotationKeys(BonePath(5), {{0, Z(0)}, {L, Z(-40)}});
    c->AddPositionKeys("Hips", {{0, Vector3(0, 1.15f, 0)}, {L, Vector3(0, 1.02f, 0)}}, Interpolation::Cubic);
    // Front legs lean back and back legs lean forward, drawing the feet together under the lowered
    // body.
    for (int leg : {6, 8}) c->AddRotationKeys(BonePath(leg), {{0, Z(0)}, {L, Z(-8)}});
    for (int leg : {10, 12}) c->AddRotationKeys(BonePath(leg), {{0, Z(0)}, {L, Z(10)}});
    return c;
}

// Turns the head toward the latest firework through the IK pass.
class LookAtFireworks : public Behaviour {
    HEARTH_COMPONENT(LookAtFireworks)
public:
    Ref<ParticleSystem> sparks;
    // Works on the centre of the live sparks and eases both the target and the strength, so that
    // bursts starting and ending do not jerk the head. MakeReindeerController turns on ikPass for
    // the layer this relies on.
    void OnAnimatorIK(int) override {
        auto* animator = GetComponent<Animator>();
        ParticleSystem* s = sparks.Get();
        if (!animator || !s) return;
        // The sparks' centre while a burst is in the sky.
        int n = s->ParticleCount();
        float target = n > 0 ? 1.0f : 0.0f;
        if (n > 0) {
            Vector3 sum(0);
            const Vector3* p = s->Positions();
            for (int i = 0; i < n; ++i) sum += p[i];
            // The first sighting takes the centre as it is, since easing from the initial (0, 0,
            // 0) would sweep the gaze across the scene. Later calls move a tenth of the way. With
            // no sparks the last point is kept while the weight fades.
            _point = glm::mix(_point, sum / static_cast<float>(n), _seen ? 0.1f : 1.0f);
            _seen = true;
        }
        // Closes a share of the gap per frame: with a frame of 0.1 s that is 20 percent. The cap
        // at 1 stops a frame longer than half a second from overshooting.
        _weight += (target - _weight) * std::min(1.0f, Time::DeltaTime() * 2.0f);
        animator->SetLookAtPosition(_point);
        animator->SetLookAtWeight(0.8f * _weight, 0, 1, 0, 0.6f);
    }

private:
    Vector3 _point{0};
    float _weight = 0;
    bool _seen = false;
};

// Keeps the showcase beside the camera and the reindeer's state on the level's.
class ShowcaseDriver : public Behaviour {
    HEARTH_COMPONENT(ShowcaseDriver)
public:
    // Left unset on the fireworks' driver, which then just follows the camera; the uses below
    // check for null.
    Ref<Animator> reindeer;
    Vector3 offset{0};

protected:
    void OnEnabled() override { LevelManager::OnStateEntered.Add(this, &ShowcaseDriver::HandleStateEntered); }
    void OnDisabled() override { LevelManager::OnStateEntered.Remove(this, &ShowcaseDriver::HandleStateEntered); }
    void OnLateUpdate() override {
        Camera* camera = Camera::Main();
        if (!camera) return;
        Vector3 target = camera->GetTransform()->Position() + offset;
        Transform* t = GetTransform();
        float dt = Time::DeltaTime();
        // Two cases give no usable speed: a zero time step, which would divide by zero, and the
        // first placement, where the jump from the starting position would count as a huge speed.
        if (dt > 0 && _placed) {
            float speed = std::abs(target.x - t->Position().x) / dt;
            // Smooths the measured speed so that uneven frames do not make the gait flicker. At 60
            // frames a second, each frame takes over 5 percent of the difference.
            _speed += (speed - _speed) * std::min(1.0f, dt * 3);
        }
        t->SetPosition(target);
        _placed = true;
        // Keeps trotting even when the street stands (so the legs show), faster as it moves.
        if (Animator* a = reindeer.Get()) a->SetFloat(SPEED, std::clamp(2.5f + _speed, 0.0f, 12.0f));
    }

private:
    // Turns level states into animator triggers; states not listed leave the current animation
    // alone. The hashed names below must match the parameters declared in MakeReindeerController.
    void HandleStateEntered(ELevelState state) {
        Animator* a = reindeer.Get();
        if (!a) return;
        switch (state) {
            case ELevelState::Complete: a->SetTrigger(TRIGGER_DANCE); break;
            case ELevelState::GameOver0:
            case ELevelState::GameOver1: a->SetTrigger(TRIGGER_NO); break;
            case ELevelState::Home:
            case ELevelState::Play: a->SetTrigger(TRIGGER_DEFAULT); break;
            default: break;
        }
    }
    static inline const int SPEED = Animator::StringToHash("Speed");
    static inline const int TRIGGER_DEFAULT = Animator::StringToHash("Default");
    static inline const int TRIGGER_DANCE = Animator::StringToHash("Dance");
    static inline const int TRIGGER_NO = Animator::StringToHash("No");
    float _speed = 0;
    bool _placed = false;
};

// ---------------------------------------------------------------------------------------------
// Fireworks

ParticleSystem* AddSystem(SceneObject* o) {
    auto* ps = o->AddComponent<ParticleSystem>();
    // World space leaves particles already in flight where they are when ShowcaseDriver moves the
    // emitter. It also makes their positions usable as a look-at point in LookAtFireworks.
    ps->main.simulationSpace = ParticleSimulationSpace::World;
    ps->main.playOnAwake = true;
    auto* r = o->AddComponent<ParticleSystemRenderer>();
    r->SetSharedMaterial(ParticleSystemRenderer::DefaultMaterial(true));
    return ps;
}

Gradient Festive() {
    return Gradient({{Color(1.0f, 0.25f, 0.3f), 0.0f},
                     {Color(1.0f, 0.8f, 0.25f), 0.25f},
                     {Color(0.3f, 1.0f, 0.45f), 0.5f},
                     {Color(0.35f, 0.6f, 1.0f), 0.75f},
                     {Color(1.0f, 0.45f, 0.95f), 1.0f}},
                    {{1, 0}, {1, 1}}, Gradient::Mode::Fixed);
}

}  // namespace

std::shared_ptr<AnimatorController> MakeReindeerController() {
    auto c = std::make_shared<AnimatorController>("Reindeer");
    c->AddFloat("Speed");
    c->AddTrigger("Default");
    c->AddTrigger("Dance");
    c->AddTrigger("No");
    auto tree = std::make_shared<BlendTree1D>();
    tree->parameter = Animator::StringToHash("Speed");
    // The thresholds are in the units of ShowcaseDriver's Speed. At 2.5 the blend is one sixth
    // idle and five sixths walk; at 6 it is half walk, half run.
    tree->Add(IdleClip(), 0).Add(WalkClip(), 3).Add(RunClip(), 9);
    AnimatorLayer& base = c->AddLayer("Base");
    base.ikPass = true;
    base.AddBlendTreeState("Locomotion", tree);
    base.AddState("Dance", DanceClip());
    base.AddState("Sad", SadClip());
    // The transition targets are state indices in the order added above: 0 Locomotion, 1 Dance, 2
    // Sad. Reordering the states means renumbering these three lines.
    base.AddAnyStateTransition(1).When("Dance", ConditionMode::If).Duration(0.25f);
    base.AddAnyStateTransition(2).When("No", ConditionMode::If).Duration(0.3f);
    base.AddAnyStateTransition(0).When("Default", ConditionMode::If).Duration(0.3f);
    return c;
}

SceneObject* CreateSkinnedReindeer() {
    SceneObject* root = SceneObject::Create("Skinned Reindeer");
    root->SetActive(false);
    std::vector<SceneObject*> bones;
    for (int b = 0; b < BONE_COUNT; ++b) {
        SceneObject* o = SceneObject::Create(BONES[b].name);
        Transform* parent = BONES[b].parent < 0 ? root->GetTransform() : bones[static_cast<size_t>(BONES[b].parent)]->GetTransform();
        o->GetTransform()->SetParent(parent, false);
        o->GetTransform()->SetLocalPosition(BONES[b].local);
        bones.push_back(o);
    }
    auto* skin = root->AddComponent<SkinnedMeshRenderer>();
    skin->SetSharedMesh(BuildReindeerMesh());
    std::vector<Ref<Transform>> refs;
    for (SceneObject* o : bones) refs.emplace_back(o->GetTransform());
    skin->SetBones(std::move(refs));
    skin->SetRootBone(bones[0]->GetTransform());
    auto material = std::make_shared<Material>("Standard");
    material->SetName("Reindeer");
    material->SetFloat(Material::ID_GLOSSINESS, 0.25f);
    skin->SetSharedMaterial(material);
    auto* animator = root->AddComponent<Animator>();
    animator->SetController(MakeReindeerController());
    animator->SetLookAxis(Vector3(1, 0, 0));  // the model faces +x: its head looks along it
    root->AddComponent<LookAtFireworks>();
    root->SetActive(true);
    return root;
}

// Chains three systems through their deaths: a dying rocket sets off sparks in its own colour, and
// dying sparks can set off crackle in colours of its own. The objects are nested root, Sparks,
// Crackle, so moving the root moves them all.
SceneObject* CreateFireworks() {
    SceneObject* root = SceneObject::Create("Fireworks");
    root->SetActive(false);
    SceneObject* sparksObject = SceneObject::Create("Sparks");
    SceneObject* crackleObject = SceneObject::Create("Crackle");
    sparksObject->GetTransform()->SetParent(root->GetTransform(), false);
    crackleObject->GetTransform()->SetParent(sparksObject->GetTransform(), false);

    ParticleSystem* rocket = AddSystem(root);
    rocket->main.duration = 3.6f;
    rocket->main.looping = true;
    rocket->main.startLifetime = MinMaxCurve::Between(1.0f, 1.3f);
    rocket->main.startSpeed = MinMaxCurve::Between(13.0f, 16.0f);
    rocket->main.startSize = 0.45f;
    rocket->main.gravityModifier = 0.55f;
    rocket->main.startColor = MinMaxGradient::RandomIn(Festive());
    rocket->main.maxParticles = 32;
    rocket->emission.rateOverTime = 0.0f;
    rocket->emission.bursts.push_back(ParticleBurst{0.0f, 1.0f, 0, 0.9f});
    rocket->emission.bursts.push_back(ParticleBurst{0.45f, 1.0f, 0, 1.8f, 0.6f});
    rocket->shape.shape = ParticleShapeType::Box;
    rocket->shape.rotation = Vector3(-90, 0, 0);  // the box emits along +z: turned up
    // The size is given in the box's own axes. After the turn, 22 still spans x, while 8 becomes
    // the depth along z.
    rocket->shape.scale = Vector3(22, 8, 1);
    rocket->shape.randomizeDirection = 0.08f;
    rocket->trails.enabled = true;
    rocket->trails.lifetime = 0.35f;
    rocket->trails.minVertexDistance = 0.25f;
    rocket->trails.widthOverTrail = 0.5f;
    rocket->trails.colorOverTrail = Color(1.0f, 0.85f, 0.6f, 1.0f);

    ParticleSystem* sparks = AddSystem(sparksObject);
    sparks->main.startLifetime = MinMaxCurve::Between(1.1f, 1.8f);
    sparks->main.startSpeed = MinMaxCurve::Between(5.0f, 8.5f);
    sparks->main.startSize = MinMaxCurve::Between(0.16f, 0.3f);
    sparks->main.gravityModifier = 0.22f;
    // Room for twenty bursts of the largest size, 20 x 120 = 2400, alive at once.
    sparks->main.maxParticles = 2400;
    sparks->emission.bursts.push_back(ParticleBurst{0.0f, MinMaxCurve::Between(60, 120)});
    sparks->shape.shape = ParticleShapeType::Sphere;
    sparks->shape.radius = 0.15f;
    sparks->limitVelocityOverLifetime.enabled = true;
    sparks->limitVelocityOverLifetime.limit = 20.0f;
    sparks->limitVelocityOverLifetime.drag = 1.2f;
    sparks->colorOverLifetime.enabled = true;
    // White keys leave the colour inherited from the rocket as it is; just the alpha changes, from
    // 0.9 through 0.75 to 0.
    sparks->colorOverLifetime.color = Gradient({{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}}, {{0.9f, 0}, {0.75f, 0.5f}, {0, 1}});
    sparks->sizeOverLifetime.enabled = true;
    // Shrinks each spark to 35 percent of its starting size, so one of 0.3 ends at 0.105.
    sparks->sizeOverLifetime.size = MinMaxCurve::Of(AnimationCurve::Linear(0, 1, 1, 0.35f));
    sparksObject->GetComponent<ParticleSystemRenderer>()->renderMode = ParticleRenderMode::StretchedBillboard;
    sparksObject->GetComponent<ParticleSystemRenderer>()->lengthScale = 1.5f;
    sparksObject->GetComponent<ParticleSystemRenderer>()->velocityScale = 0.06f;

    ParticleSystem* crackle = AddSystem(crackleObject);
    crackle->main.startLifetime = MinMaxCurve::Between(0.3f, 0.6f);
    crackle->main.startSpeed = MinMaxCurve::Between(0.8f, 2.0f);
    crackle->main.startSize = MinMaxCurve::Between(0.15f, 0.3f);
    crackle->main.startColor = MinMaxGradient::RandomIn(Festive());
    crackle->main.gravityModifier = 0.1f;
    crackle->main.maxParticles = 1500;
    crackle->emission.bursts.push_back(ParticleBurst{0.0f, 6.0f});
    crackle->shape.shape = ParticleShapeType::Sphere;
    crackle->colorOverLifetime.enabled = true;
    crackle->colorOverLifetime.color = Gradient({{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}}, {{1, 0}, {0, 1}});

    rocket->subEmitters.enabled = true;
    rocket->subEmitters.subEmitters.push_back(SubEmitter{Ref<ParticleSystem>(sparks), SubEmitterType::Death, InheritColor});
    sparks->subEmitters.enabled = true;
    sparks->subEmitters.subEmitters.push_back(
        SubEmitter{Ref<ParticleSystem>(crackle), SubEmitterType::Death, InheritNothing, 0.22f});
    root->SetActive(true);
    return root;
}

void BuildAnimationShowcase() {
    // The fireworks burst over the street; the reindeer runs along the road in front of the
    // houses, right of the sleigh, and watches them.
    SceneObject* fireworks = CreateFireworks();
    auto* sky = fireworks->AddComponent<ShowcaseDriver>();
    sky->offset = Vector3(6, -6, 70);
    SceneObject* reindeer = CreateSkinnedReindeer();
    reindeer->GetTransform()->SetLocalScale(Vector3(2.4f));
    reindeer->GetTransform()->SetRotation(Euler(0, 20, 0));
    // The fields may be filled in after the component is added, because OnEnabled merely
    // subscribes and reads none of them.
    auto* driver = reindeer->AddComponent<ShowcaseDriver>();
    driver->reindeer = Ref<Animator>(reindeer->GetComponent<Animator>());
    driver->offset = Vector3(8, -21, 52);  // on the road in front of the houses
    // Finds the sparks by object name directly under the fireworks root, so the name given in
    // CreateFireworks must stay "Sparks": the result of Find is used without a null check. The
    // fireworks have to exist before this link is made.
    reindeer->GetComponent<LookAtFireworks>()->sparks =
        Ref<ParticleSystem>(fireworks->GetTransform()->Find("Sparks")->GetSceneObject()->GetComponent<ParticleSystem>());
}

}  // namespace chimney::app
