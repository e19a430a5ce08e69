#pragma once
// MonoManager<T>: a single manager that creates, finds and closes children of other component
// types (the popup stack, for one). Children are made from the first matching template in
// _prefabs, or as a bare object with the component; _list holds the live ones, oldest first.
// C++ member templates cannot be virtual, so Create / Find / FindAll / CloseAll<U> are plain
// templates; Close and CloseAll are virtual.
#include <string>
#include <vector>

#include "core/MonoSingleton.h"

namespace chimney {

template <typename T>
class MonoManager : public MonoSingleton<T> {
public:
    // The most recently created live child, or none.
    hearth::Component* Current() {
        DropAbsent();
        return _list.empty() ? nullptr : _list.back().Get();
    }

    template <typename U>
    U* Create() {
        if (_uniqueType)
            if (U* existing = Find<U>()) return existing;
        hearth::Transform* parent = this->GetTransform();
        U* child = nullptr;
        for (auto& prefab : _prefabs) {
            auto* typed = dynamic_cast<U*>(prefab.Get());
            if (!typed) continue;
            child = hearth::Instantiate(*typed, parent, false);
            ResetPlacement(child->GetTransform());
            break;
        }
        if (!child) {
            hearth::SceneObject* object = hearth::SceneObject::Create(U::StaticTypeName());
            object->GetTransform()->SetParent(parent, false);
            ResetPlacement(object->GetTransform());
            child = object->template AddComponent<U>();
        }
        _list.emplace_back(child);
        return child;
    }

    template <typename U>
    U* Find() {
        DropAbsent();
        for (auto it = _list.rbegin(); it != _list.rend(); ++it)
            if (auto* u = dynamic_cast<U*>(it->Get())) return u;
        return nullptr;
    }

    template <typename U>
    std::vector<U*> FindAll() {
        DropAbsent();
        std::vector<U*> out;
        for (auto& entry : _list)
            if (auto* u = dynamic_cast<U*>(entry.Get())) out.push_back(u);
        return out;
    }

    // Destroys the newest child's object (at the end of the frame).
    virtual void Close() {
        DropAbsent();
        if (_list.empty()) return;
        hearth::Component* last = _list.back().Get();
        _list.pop_back();
        hearth::Destroy(last->GetSceneObject());
    }

    template <typename U>
    void CloseAll() {
        DropAbsent();
        for (size_t i = _list.size(); i-- > 0;) {
            if (auto* u = dynamic_cast<U*>(_list[i].Get())) {
                _list.erase(_list.begin() + static_cast<std::ptrdiff_t>(i));
                hearth::Destroy(u->GetSceneObject());
            }
        }
    }

    // Destroys every child object of the manager's own object (at the end of the frame).
    virtual void CloseAll() {
        auto& children = this->GetTransform()->Children();
        for (size_t i = children.size(); i-- > 0;) hearth::Destroy(children[i]->GetSceneObject());
        _list.clear();
    }

    const std::vector<hearth::Ref<hearth::Component>>& Prefabs() const { return _prefabs; }
    void SetPrefabs(std::vector<hearth::Ref<hearth::Component>> prefabs) { _prefabs = std::move(prefabs); }
    bool UniqueType() const { return _uniqueType; }
    void SetUniqueType(bool unique) { _uniqueType = unique; }

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton<T>::DeclareFields(f);
        f("_prefabs", _prefabs)("_uniqueType", _uniqueType);
    }

protected:
    std::vector<hearth::Ref<hearth::Component>> _prefabs;
    bool _uniqueType = true;
    std::vector<hearth::Ref<hearth::Component>> _list;

private:
    void DropAbsent() {
        std::erase_if(_list, [](const auto& entry) { return !entry; });
    }
    static void ResetPlacement(hearth::Transform* t) {
        t->SetLocalPosition(hearth::Vector3(0));
        t->SetLocalRotation(hearth::IdentityRotation());
        t->SetLocalScale(hearth::Vector3(1));
    }
};

}  // namespace chimney
