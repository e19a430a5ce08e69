#pragma once
// Operations on arrays, vectors and spans, on a scene object's components, and copying a
// component's settings.
#include <algorithm>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Fields.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"

namespace chimney {

namespace ArrayExtension {

// Linear search for an element equal to item.
template <typename T, typename U>
bool Contains(std::span<const T> items, const U& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}
template <typename T, typename U>
bool Contains(const std::vector<T>& items, const U& item) {
    return Contains(std::span<const T>(items), item);
}

// Fisher-Yates in place, drawing from the engine's shared generator: for n from the length
// down to 2, k uniform in 0..n-1, swap elements k and n-1. Empty and one-element ranges stay.
template <typename T>
void Shuffle(std::span<T> items) {
    for (size_t n = items.size(); n > 1; --n) {
        const auto k = static_cast<size_t>(hearth::Random::Range(0, static_cast<int32_t>(n)));
        std::swap(items[k], items[n - 1]);
    }
}
template <typename T>
void Shuffle(std::vector<T>& items) { Shuffle(std::span<T>(items)); }

}  // namespace ArrayExtension

namespace ListExtension {
using ArrayExtension::Shuffle;
}  // namespace ListExtension

namespace GameObjectExtension {

// The object's component of type T, added when it has none.
template <typename T>
T* GetOrAddComponent(hearth::SceneObject& object) {
    if (T* existing = object.GetComponent<T>()) return existing;
    return object.AddComponent<T>();
}

// Every T on each direct child and its descendants, child by child (inactive ones too); the
// object's own components are not included.
template <typename T>
std::vector<T*> GetComponentsInChildrenOnly(const hearth::SceneObject& object) {
    std::vector<T*> out;
    const std::vector<hearth::Transform*> children = object.GetTransform()->Children();
    for (hearth::Transform* child : children) {
        if (!child || child->IsDestroyed()) continue;
        std::vector<T*> found = child->GetSceneObject()->template GetComponentsInChildren<T>(true);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace GameObjectExtension

namespace ObjectExtension {

// When source and other are of exactly the same class: copies every serialized setting of
// other into source (what Instantiate copies; run-time state stays) and returns source;
// otherwise changes nothing and returns null.
template <typename T>
T* GetCopyOf(T& source, const T& other) {
    if (typeid(source) != typeid(other)) return nullptr;
    if (&source == &other) return &source;
    hearth::FieldList to, from;
    source.DeclareFields(to);
    const_cast<T&>(other).DeclareFields(from);
    const auto& a = to.Fields();
    const auto& b = from.Fields();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i].ops->copy(a[i].ptr, b[i].ptr);
    return &source;
}

}  // namespace ObjectExtension
}  // namespace chimney
