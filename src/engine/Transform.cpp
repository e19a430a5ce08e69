/*
 * Treats local placements as the source and works out world ones on demand. A setter writes local
 * values and marks the subtree changed; the next world read runs Refresh, which rebuilds the cache
 * from the topmost changed ancestor down. World setters first convert their input into the
 * parent's space. Re-parenting and the order of roots are handed to World, since a root has no
 * parent whose child list could hold it.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace hearth {

Transform* Component::GetTransform() const { return _sceneObject ? _sceneObject->GetTransform() : nullptr; }

namespace {
// A zero divisor returns the value undivided, so a parent flattened on one axis does not put
// infinities into its children's local values.
float Divide(float a, float b) { return b == 0 ? a : a / b; }
// Rotations arrive normalised almost always; renormalise only those that drifted.
Quaternion Unit(const Quaternion& q) {
    // The squared length is enough to compare with 1 and spares a square root.
    float d = glm::dot(q, q);
    return std::abs(d - 1.0f) < 1e-6f ? q : glm::normalize(q);
}
Vector3 Divide(const Vector3& a, const Vector3& b) { return Vector3(Divide(a.x, b.x), Divide(a.y, b.y), Divide(a.z, b.z)); }
// Holders, pools and most parents sit unrotated at unit scale: their steps are skipped.
bool IsIdentity(const Quaternion& q) { return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }
bool IsUnit(const Vector3& s) { return s.x == 1.0f && s.y == 1.0f && s.z == 1.0f; }

// The local position and rotation under a parent placed at `p` of a world position and rotation.
void ToLocal(const Transform::Placement& p, const Vector3& position, const Quaternion& rotation, Vector3& localPosition,
             Quaternion& localRotation) {
    // Undoes the parent's steps in reverse: position, then rotation, then scale. Under an
    // unrotated parent at x = 10 with scale 2, world x = 16 gives offset 6 and local 3.
    Vector3 offset = position - p.position;
    if (IsIdentity(p.rotation)) {
        localRotation = rotation;
    } else {
        // The conjugate equals the inverse only for a unit quaternion, which is why rotations are
        // kept normalised.
        Quaternion inverse = glm::conjugate(p.rotation);
        offset = inverse * offset;
        localRotation = inverse * rotation;
    }
    localPosition = IsUnit(p.scale) ? offset : Divide(offset, p.scale);
}
}  // namespace

uint64_t Transform::NextChangeVersion() {
    // One counter serves all transforms, so two of them do not share a version. The first value
    // handed out is 1, which leaves 0 free for "not seen yet".
    static uint64_t counter = 0;
    return ++counter;
}

void Transform::MarkSubtreeChanged() {
    // Iterative: hierarchies may be deep. The scratch stack is reused (no steady-state allocation).
    thread_local std::vector<Transform*> stack;
    size_t base = stack.size();
    stack.push_back(this);
    while (stack.size() > base) {
        Transform* t = stack.back();
        stack.pop_back();
        if (t->_dirty) continue;
        t->_dirty = true;
        // The version moves when a clean transform is marked, not at each write: several changes
        // before a read share one number. ChangeVersion refreshes before returning, so the next
        // change finds a clean transform and gets a new number.
        t->_version = NextChangeVersion();
        for (Transform* child : t->_children) stack.push_back(child);
    }
}

void Transform::Refresh() const {
    thread_local std::vector<const Transform*> chain;
    chain.clear();
    // Collects upwards until the first clean ancestor, whose cached values can be used as they
    // are.
    for (const Transform* t = this; t && t->_dirty; t = t->_parent) chain.push_back(t);
    // Runs from the topmost ancestor down, because each step reads its parent's finished matrix
    // and placement.
    for (size_t i = chain.size(); i-- > 0;) {
        const Transform* t = chain[i];
        const Transform* p = t->_parent;
        Matrix4 local = t->LocalMatrix();
        if (!p) {
            t->_worldMatrix = local;
            t->_world = Placement{t->_localPosition, t->_localRotation, t->_localScale};
        } else {
            const Placement& pp = p->_world;
            t->_worldMatrix = p->_worldMatrix * local;
            // The position comes from the full matrix, so it stays right under skew. Rotation and
            // scale are combined separately, and the scale is therefore approximate below a
            // rotated, unevenly scaled parent.
            t->_world.position = Vector3(t->_worldMatrix[3]);
            t->_world.rotation = IsIdentity(pp.rotation) ? t->_localRotation : pp.rotation * t->_localRotation;
            t->_world.scale = IsUnit(pp.scale) ? t->_localScale : pp.scale * t->_localScale;
        }
        t->_dirty = false;
    }
}

bool Transform::SetParent(Transform* parent, bool keepWorldPlacement) {
    if (parent == _parent) return true;
    // Walks up from the new parent. Meeting this transform there would close a loop, and every
    // walk up the parents would then run forever. A null parent skips the check.
    for (Transform* t = parent; t; t = t->_parent)
        if (t == this) return false;
    if (!keepWorldPlacement) return World::Get().Reparent(*GetSceneObject(), parent, nullptr);
    // Copied before the move, since the cached placement is recomputed under the new parent
    // afterwards. The null pointer in the other branch leaves the local values alone.
    Placement world = WorldPlacement();
    return World::Get().Reparent(*GetSceneObject(), parent, &world);
}

void Transform::KeepWorldPlacement(const Placement& world) {
    if (!_parent) {
        _localPosition = world.position;
        _localRotation = world.rotation;
        _localScale = world.scale;
    } else {
        // Reads the current _parent, so the new link must be in place before this method is
        // called.
        const Placement& p = _parent->WorldPlacement();
        ToLocal(p, world.position, world.rotation, _localPosition, _localRotation);
        _localRotation = Unit(_localRotation);
        _localScale = Divide(world.scale, p.scale);
    }
    MarkChanged();
}

Transform* Transform::GetRoot() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return _children[static_cast<size_t>(index)];
}

// Each step takes the first child with the wanted name and does not go back: if the first "a" has
// no "b", "a/b" gives null even when a second "a" has one. An empty path gives null, and "a/"
// finds the same child as "a".
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty() && current) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->_children)
            if (child->GetSceneObject()->GetName() == name) {
                next = child;
                break;
            }
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current == this ? nullptr : current);
}

int Transform::GetSiblingIndex() const {
    const std::vector<Transform*>* siblings = _parent ? &_parent->_children : nullptr;
    if (!siblings) return World::Get().RootIndex(*GetSceneObject());
    auto it = std::find(siblings->begin(), siblings->end(), this);
    return static_cast<int>(it - siblings->begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) {
        World::Get().SetRootIndex(*GetSceneObject(), index);
        return;
    }
    auto& siblings = _parent->_children;
    auto at = std::find(siblings.begin(), siblings.end(), this);
    int before = static_cast<int>(at - siblings.begin());
    siblings.erase(at);
    // The range is that of the list without this transform, so the index is its final place. With
    // A, B, C, moving A to 1 gives B, A, C, and a huge index ends at 2, the last place.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
    // Layouts follow the order of their children.
    if (index != before) World::Get().SiblingsReordered(*_parent);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // The walk starts at this transform, so it counts as a child of itself. A null ancestor gives
    // false.
    for (const Transform* t = this; t; t = t->_parent)
        if (t == ancestor) return true;
    return false;
}

Matrix4 Transform::LocalMatrix() const {
    Matrix4 m = glm::mat4_cast(_localRotation);
    // Scaling the rotation's columns and then setting the last one equals translation × rotation ×
    // scale without two matrix products. A point is scaled first, then rotated, then moved.
    m[0] *= _localScale.x;
    m[1] *= _localScale.y;
    m[2] *= _localScale.z;
    m[3] = Vector4(_localPosition, 1.0f);
    return m;
}

// Inverted anew at each call, not cached; callers converting many points can keep the result.
Matrix4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

void Transform::SetPosition(const Vector3& world) {
    if (!_parent) {
        _localPosition = world;
    } else {
        const Placement& p = _parent->WorldPlacement();
        _localPosition = Divide(glm::conjugate(p.rotation) * (world - p.position), p.scale);
    }
    MarkChanged();
}

void Transform::SetRotation(const Quaternion& world) {
    // World rotation is parent × local, so the parent's inverse goes on the left.
    _localRotation = glm::normalize(_parent ? glm::conjugate(_parent->Rotation()) * world : world);
    MarkChanged();
}

// Local values from world ones use the parent's world position, rotation and scale; that is
// exact unless a non-uniformly scaled transform has rotated children below it (skew).
void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    if (!_parent) {
        _localPosition = position;
        _localRotation = Unit(rotation);
    } else {
        ToLocal(_parent->WorldPlacement(), position, rotation, _localPosition, _localRotation);
        _localRotation = Unit(_localRotation);
    }
    // One marking covers both values, where separate setters could convert and mark twice.
    MarkChanged();
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    // A fourth component of 1 applies the translation; TransformVector passes 0 to leave it out.
    return Vector3(LocalToWorldMatrix() * Vector4(local, 1.0f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    return Vector3(WorldToLocalMatrix() * Vector4(world, 1.0f));
}

Vector3 Transform::TransformDirection(const Vector3& local) const { return Rotation() * local; }
Vector3 Transform::InverseTransformDirection(const Vector3& world) const { return glm::conjugate(Rotation()) * world; }
Vector3 Transform::TransformVector(const Vector3& local) const {
    return Vector3(LocalToWorldMatrix() * Vector4(local, 0.0f));
}

void Transform::Translate(const Vector3& offset, Space relativeTo) {
    // A Self offset is turned by the rotation but not scaled, so its length stays in world units.
    SetPosition(Position() + (relativeTo == Space::Self ? TransformDirection(offset) : offset));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space relativeTo) {
    Quaternion delta = Euler(eulerDegrees);
    // The delta on the right turns about the transform's own axes, on the left about the world's.
    // Swapping the order would swap the two meanings.
    if (relativeTo == Space::Self)
        SetLocalRotation(_localRotation * delta);
    else
        SetRotation(delta * Rotation());
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    Vector3 forward = worldTarget - Position();
    // A target at the transform's own position gives no direction, so the rotation stays as it is.
    if (glm::length(forward) < 1e-6f) return;
    forward = glm::normalize(forward);
    Vector3 right = glm::cross(worldUp, forward);
    // When the up vector is parallel to the view direction their cross product vanishes, and the x
    // axis stands in. Looking straight up with the default up, right becomes (0, 0, 1) and up (1,
    // 0, 0).
    if (glm::length(right) < 1e-6f) right = glm::cross(Vector3(1, 0, 0), forward);
    right = glm::normalize(right);
    Vector3 up = glm::cross(forward, right);
    // The columns are where the x, y and z axes end up, so local z points at the target, in line
    // with Forward().
    glm::mat3 basis(right, up, forward);
    SetRotation(glm::quat_cast(basis));
}

}  // namespace hearth
