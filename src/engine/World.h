#pragma once
// The world: every scene, object and live behaviour of the process, the deferred destroys and
// the scene loads. One per process; Engine::Shutdown tears it down and builds a fresh one.
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"

namespace hearth {

class World {
public:
    static World& Get();
    // The world if there is one; never makes one.
    static World* Peek();
    // Destroys every object of every scene and the templates; the world is empty afterwards.
    // Objects that teardown hooks create go too (after a few rounds, without their hooks).
    static void Reset();
    // World::Reset is running: single-instance accessors must not build managers now.
    static bool IsTearingDown();

    Scene& ActiveScene() { return *_active; }
    Scene& SurvivorScene() { return *_survivors; }
    Scene& TemplateScene() { return *_templates; }

    SceneObject* CreateObject(std::string name, Scene& scene);
    void AttachComponent(SceneObject& object, std::unique_ptr<Component> component);
    // Re-parents (a null parent makes a root); with `keep`, the local placement is set so the
    // world placement stays, before any hook runs. A destroyed parent is refused (false).
    bool Reparent(SceneObject& object, Transform* parent, const Transform::Placement* keep = nullptr);
    void SetActive(SceneObject& object, bool active);
    void SetEnabled(Component& component, bool enabled);
    // The children of parent changed order (OnTransformChildrenChanged).
    void SiblingsReordered(Transform& parent) {
        if (_deferHooks == 0) NotifyChildrenChanged(&parent);
    }
    void MarkSurvivor(SceneObject& object);
    int RootIndex(const SceneObject& object) const;
    void SetRootIndex(SceneObject& object, int index);

    // Deferred destroy: the object stays until the end of the frame.
    void Destroy(Object* object);
    void DestroyImmediate(Object* object);
    // Runs the deferred destroys and frees what was destroyed; the end of a frame.
    void EndOfFrame();

    template <typename T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        FindObjectsOfType(out);
        return out;
    }
    // The same into `out` (cleared first), so a caller that keeps the vector allocates only
    // when it grows.
    template <typename T>
    void FindObjectsOfType(std::vector<T*>& out) const {
        out.clear();
        for (const Scene* scene : {_active.get(), _survivors.get()})
            for (SceneObject* root : scene->_roots) CollectActive(root, out);
    }
    template <typename T>
    T* FindObjectOfType() const {
        auto all = FindObjectsOfType<T>();
        return all.empty() ? nullptr : all.front();
    }
    SceneObject* FindByName(std::string_view name) const;

    // Deep copy of a hierarchy; references inside it are remapped to the copies.
    SceneObject* Instantiate(const SceneObject& original, Transform* parent, bool keepWorldPlacement);

    // Scene loading.
    void RegisterBuilder(std::string name, SceneManager::Builder builder);
    bool HasBuilder(std::string_view name) const;
    bool RequestLoad(std::string_view name);
    bool InFrame() const { return _inFrame; }
    void SetInFrame(bool inFrame) { _inFrame = inFrame; }

    // Dispatch of the frame hooks over the live behaviours (started ones only).
    void RunStarts();
    void RunFixedUpdates();
    void RunUpdates();
    void RunLateUpdates();
    void RunApplicationPaused(bool paused);
    // How many behaviours a per-frame hook's pass walks: those whose type overrides the hook,
    // enabled or not, from when they first go live until they are destroyed.
    size_t HookListeners(detail::FrameHook hook) const;

    // Calls f(behaviour) on each live behaviour of the object, in component order, under the
    // exception guard ("<Type>.<hookName> failed: ..."). Safe when f destroys, disables or
    // adds components or objects: behaviours that stop being live before their turn are skipped.
    template <typename F>
    void SendToBehaviours(SceneObject& object, const char* hookName, F&& f) {
        if (object.IsDestroyed()) return;
        size_t slot = AcquireScratch();
        for (const auto& c : object._components)
            if (c->_isBehaviour && c->_live) _syncScratch[slot].push_back(c.get());
        for (size_t i = 0; i < _syncScratch[slot].size(); ++i) {
            auto* b = static_cast<Behaviour*>(_syncScratch[slot][i]);
            if (b->IsDestroyed() || !b->_live) continue;
            try {
                f(*b);
            } catch (const std::exception& e) {
                ReportHookFailure(*b, hookName, e.what());
            } catch (...) {
                ReportHookFailure(*b, hookName, nullptr);
            }
        }
        ReleaseScratch();
    }

private:
    World();
    template <typename T>
    static void CollectActive(SceneObject* object, std::vector<T*>& out) {
        if (!object->_activeSelf || object->IsDestroyed()) return;
        for (const auto& c : object->_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        for (Transform* child : object->_transform->_children) CollectActive(child->GetSceneObject(), out);
    }
    static SceneObject* FindIn(SceneObject* object, std::string_view name);

    // Brings every component of the hierarchy in line with its activity: creation hooks for
    // the new, OnEnabled for the newly live, OnDisabled for the no longer live.
    void Sync(SceneObject& object);
    // True when a hook ran (the hierarchy may have changed).
    bool SyncComponent(Component& component, bool active);
    void GoLive(Component& component);
    void GoDormant(Component& component);
    // OnTransformParentChanged on the live components of the object and its descendants;
    // OnTransformChildrenChanged on the live components of one object.
    void NotifyParentChanged(SceneObject& object);
    void NotifyChildrenChanged(Transform* parent);
    static void ReportHookFailure(const Component& component, const char* hook, const char* what);
    // A snapshot buffer for a walk whose hooks may change what is walked; one per nesting
    // depth, reused, so steady-state walks allocate nothing. Index it afresh after hooks.
    size_t AcquireScratch() {
        size_t slot = _syncDepth++;
        if (_syncScratch.size() <= slot) _syncScratch.resize(slot + 1);
        _syncScratch[slot].clear();
        return slot;
    }
    void ReleaseScratch() { --_syncDepth; }
    void DestroyObjectTree(SceneObject& object);
    void DestroyComponentOnly(Component& component);
    void DetachFromParent(SceneObject& object);
    void Compact();

    std::unique_ptr<Scene> _active, _survivors, _templates;
    // Per hook, the behaviours whose type overrides it, in the order they first went live.
    // A behaviour keeps its place for life (disabled ones are skipped), so turning one off and
    // on never moves it nor runs its hook twice in a frame; destroyed ones leave holes that
    // the end of the frame closes.
    static constexpr int HOOK_LISTS = 4;
    std::vector<Behaviour*> _hookLists[HOOK_LISTS];
    size_t _hookHoles[HOOK_LISTS] = {};
    int _dispatching = 0;  // a hook pass walks a list: leave holes, compact later
    void Enlist(Behaviour& behaviour);
    void Delist(Behaviour& behaviour);
    // One pass of the hook over its list (see World.cpp).
    template <auto Hook, typename... Args>
    void RunHook(int list, const char* name, bool startedOnly, Args... args);
    std::vector<Behaviour*> _toStart, _startingNow;
    std::vector<Object*> _pendingDestroy, _destroyingNow;
    std::vector<std::unique_ptr<Object>> _graveyard;
    void LoadNow(const std::string& name);
    std::unordered_map<std::string, SceneManager::Builder> _builders;
    std::string _pendingLoad;
    bool _hasPendingLoad = false;
    bool _inFrame = false;
    bool _tearingDown = false;
    bool _hooksOff = false;  // the last round of a reset: destroy without hooks
    int _deferHooks = 0;
    std::vector<Transform*> _walkStack;
    std::vector<std::vector<Object*>> _syncScratch;  // one snapshot buffer per Sync depth
    size_t _syncDepth = 0;  // while a scene is being built, hooks wait for the end of the build
};

// Engine-wide shortcuts.
inline void Destroy(Object* object) { World::Get().Destroy(object); }
inline void DestroyImmediate(Object* object) { World::Get().DestroyImmediate(object); }
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr, bool keepWorldPlacement = false);
template <typename T>
T* Instantiate(const T& originalComponent, Transform* parent = nullptr, bool keepWorldPlacement = false) {
    // The copy of a component is the matching component of the copied object.
    const SceneObject* source = originalComponent.GetSceneObject();
    SceneObject* copy = Instantiate(*source, parent, keepWorldPlacement);
    const auto& sourceComponents = source->Components();
    for (size_t i = 0; i < sourceComponents.size(); ++i)
        if (sourceComponents[i].get() == &originalComponent) return static_cast<T*>(copy->Components()[i].get());
    return nullptr;
}

}  // namespace hearth
