#pragma once
// Placement of a scene object and its place in the hierarchy: a parent and ordered children.
// World placement is derived from the local placements up the parent chain.
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace hearth {

enum class Space { World, Self };

class Transform final : public Component {
    HEARTH_COMPONENT(Transform)

public:
    Transform* GetParent() const { return _parent; }
    // Re-parents; with keepWorldPlacement the world position, rotation and (as far as a
    // rotated, scaled parent allows) scale stay, otherwise the local values stay.
    // A null parent makes the object a root of its scene. Refuses (returns false) to make an
    // object its own ancestor.
    bool SetParent(Transform* parent, bool keepWorldPlacement = true);
    Transform* GetRoot();

    int ChildCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return _children; }
    // A child by name, or a path of names "a/b/c" below this transform.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    bool IsChildOf(const Transform* ancestor) const;

    const Vector3& LocalPosition() const { return _localPosition; }
    void SetLocalPosition(const Vector3& p) {
        _localPosition = p;
        MarkChanged();
    }
    const Quaternion& LocalRotation() const { return _localRotation; }
    void SetLocalRotation(const Quaternion& q) {
        _localRotation = glm::normalize(q);
        MarkChanged();
    }
    const Vector3& LocalScale() const { return _localScale; }
    void SetLocalScale(const Vector3& s) {
        _localScale = s;
        MarkChanged();
    }
    Vector3 LocalEulerAngles() const { return ToEuler(_localRotation); }
    void SetLocalEulerAngles(const Vector3& degrees) {
        _localRotation = Euler(degrees);
        MarkChanged();
    }

    // Changes whenever this transform's world placement may have changed: a change of its
    // own local placement, of an ancestor's, or a re-parent. Readers (renderers, physics,
    // layout) keep the value they last saw and compare.
    uint64_t ChangeVersion() const {
        if (_dirty) Refresh();
        return _version;
    }

    // World position, rotation and (lossy) scale. World values are cached and recomputed
    // only after a change above or at this transform; reading an unchanged one costs a
    // few nanoseconds.
    struct Placement {
        Vector3 position{0};
        Quaternion rotation{1, 0, 0, 0};
        Vector3 scale{1};
    };
    const Placement& WorldPlacement() const {
        if (_dirty) Refresh();
        return _world;
    }

    Vector3 Position() const { return WorldPlacement().position; }
    void SetPosition(const Vector3& world);
    Quaternion Rotation() const { return WorldPlacement().rotation; }
    void SetRotation(const Quaternion& world);
    Vector3 EulerAngles() const { return ToEuler(Rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(Euler(degrees)); }
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);
    Vector3 LossyScale() const { return WorldPlacement().scale; }

    Matrix4 LocalMatrix() const;
    const Matrix4& LocalToWorldMatrix() const {
        if (_dirty) Refresh();
        return _worldMatrix;
    }
    Matrix4 WorldToLocalMatrix() const;

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const;  // rotation only
    Vector3 InverseTransformDirection(const Vector3& world) const;
    Vector3 TransformVector(const Vector3& local) const;  // rotation and scale

    Vector3 Forward() const { return Rotation() * Vector3(0, 0, 1); }
    Vector3 Right() const { return Rotation() * Vector3(1, 0, 0); }
    Vector3 Up() const { return Rotation() * Vector3(0, 1, 0); }

    void Translate(const Vector3& offset, Space relativeTo = Space::Self);
    void Rotate(const Vector3& eulerDegrees, Space relativeTo = Space::Self);
    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vector3(0, 1, 0));

    void DeclareFields(FieldList& f) override {
        f("_localPosition", _localPosition)("_localRotation", _localRotation)("_localScale", _localScale);
    }

private:
    friend class World;
    // A local change: this transform and everything below it read as changed.
    void MarkChanged() {
        if (!_dirty) MarkSubtreeChanged();
    }
    void MarkSubtreeChanged();
    // After a re-parent that keeps the world placement: the local values that restore it.
    void KeepWorldPlacement(const Placement& world);
    // Recomputes the cached world values of this transform and of its changed ancestors.
    void Refresh() const;

    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vector3 _localPosition{0, 0, 0};
    Quaternion _localRotation{1, 0, 0, 0};
    Vector3 _localScale{1, 1, 1};
    // The cache. A changed transform's descendants are all changed too, so marking stops at
    // the first one already marked and a clean transform has clean ancestors.
    mutable Placement _world;
    mutable Matrix4 _worldMatrix{1.0f};
    mutable bool _dirty = true;
    uint64_t _version = NextChangeVersion();
    static uint64_t NextChangeVersion();
};

}  // namespace hearth
