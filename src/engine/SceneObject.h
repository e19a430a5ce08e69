#pragma once
// A node of a scene: name, active flag, layer, tag, a Transform and an ordered list of
// components. It owns its components and (through its transform) its children.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Component.h"
#include "engine/Transform.h"

namespace hearth {

class Scene;

class SceneObject final : public Object {
public:
    // A new root object in the active scene.
    static SceneObject* Create(std::string name);
    // A new root object among the templates: outside the loaded scenes, never found by scene
    // searches and never running hooks; it serves Instantiate.
    static SceneObject* CreateTemplate(std::string name);

    Transform* GetTransform() const { return _transform; }

    template <typename T, typename... A>
    T* AddComponent(A&&... args) {
        auto component = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Adds a component made elsewhere (a copy); returns it.
    Component* AddComponent(std::unique_ptr<Component> component);

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : _components) {
            if constexpr (std::is_final_v<T>) {
                // A final class is found by its exact type: one comparison where a cast walks
                // the class hierarchy (and compares type names) for every miss.
                if (typeid(*c) == typeid(T) && !c->IsDestroyed()) return static_cast<T*>(c.get());
            } else if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) {
                return t;
            }
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    // Depth first, this object first. Inactive objects are skipped unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !IsActiveInHierarchy() && !IsTemplate()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : _transform->Children()) {
            const SceneObject* o = child->GetSceneObject();
            if (!includeInactive && !o->IsActiveSelf()) continue;
            if (T* t = o->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (const Transform* t = _transform; t; t = t->GetParent())
            if (T* c = t->GetSceneObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    bool IsActiveSelf() const { return _activeSelf; }
    // Active by itself and within its parents, in a loaded scene.
    bool IsActiveInHierarchy() const;
    void SetActive(bool active);

    int GetLayer() const { return _layer; }
    void SetLayer(int layer);  // 0..31; other values are refused with an error
    const std::string& GetTag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }
    // Marked as not moving (level geometry): what a navigation bake may take as ground.
    bool IsStatic() const { return _isStatic; }
    void SetStatic(bool isStatic) { _isStatic = isStatic; }

    Scene* GetScene() const;
    bool IsTemplate() const;

private:
    friend class World;
    SceneObject() = default;
    void Attach(std::unique_ptr<Component> component);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !_activeSelf) return;
        for (const auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        for (Transform* child : _transform->Children()) child->GetSceneObject()->CollectInChildren(out, includeInactive);
    }

    std::vector<std::unique_ptr<Component>> _components;  // [0] is the transform
    Transform* _transform = nullptr;
    Scene* _scene = nullptr;  // set on roots only
    bool _activeSelf = true;
    int _layer = 0;
    bool _isStatic = false;
    std::string _tag = "Untagged";
};

template <typename T>
T* Component::GetComponent() const {
    return _sceneObject ? _sceneObject->GetComponent<T>() : nullptr;
}

// Layer names, 0..31. Unnamed layers have the empty name.
class Layers {
public:
    static void SetName(int layer, std::string name);
    static const std::string& LayerToName(int layer);
    // -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    // A bit mask of the named layers (names without a layer are ignored).
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace hearth
