#pragma once
// Components: the parts a scene object is made of. Behaviour adds the lifecycle hooks the
// engine calls at fixed moments of the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Fields.h"
#include "engine/Object.h"

namespace hearth {

class SceneObject;
class Transform;

namespace detail {
// The per-frame hooks a behaviour type overrides; the frame calls each hook only on those.
enum FrameHook : uint32_t { UpdateHook = 1, FixedUpdateHook = 2, LateUpdateHook = 4, PausedHook = 8, AllFrameHooks = 15 };
}  // namespace detail

// Put first in the body of every concrete component class: names the type, lets the engine
// make an empty one of it (for copies) and tells which per-frame hooks the type overrides: a
// hook the type leaves alone names the base's, whose member pointer type differs. (An
// override the type cannot name counts as one.) Leaves the access private.
#define HEARTH_FRAME_HOOK_(U, HOOK, SIG, BIT)                                                         \
    if constexpr (!requires { &U::HOOK; })                                                           \
        hooks |= ::hearth::detail::BIT;                                                              \
    else if constexpr (!std::is_same_v<decltype(&U::HOOK), void (::hearth::Behaviour::*) SIG> &&      \
                       !std::is_same_v<decltype(&U::HOOK), void (::hearth::Component::*) SIG>)        \
        hooks |= ::hearth::detail::BIT;
#define HEARTH_COMPONENT(T)                                                                           \
public:                                                                                               \
    static constexpr const char* StaticTypeName() { return #T; }                                     \
    const char* TypeName() const override { return #T; }                                             \
    std::unique_ptr<::hearth::Component> NewEmpty() const override { return std::make_unique<T>(); } \
    uint32_t FrameHooks() const override {                                                           \
        if (typeid(*this) != typeid(T)) return ::hearth::detail::AllFrameHooks;                      \
        auto of = [](auto* self) {                                                                   \
            using U = std::remove_cv_t<std::remove_pointer_t<decltype(self)>>;                       \
            uint32_t hooks = 0;                                                                      \
            HEARTH_FRAME_HOOK_(U, OnUpdate, (), UpdateHook)                                           \
            HEARTH_FRAME_HOOK_(U, OnFixedUpdate, (), FixedUpdateHook)                                 \
            HEARTH_FRAME_HOOK_(U, OnLateUpdate, (), LateUpdateHook)                                   \
            HEARTH_FRAME_HOOK_(U, OnApplicationPaused, (bool), PausedHook)                            \
            return hooks;                                                                            \
        };                                                                                           \
        return of(static_cast<const T*>(nullptr));                                                   \
    }                                                                                                \
                                                                                                     \
private:

// Every component has an enabled flag. A component is "active and enabled" when it is
// enabled and its object is active in a loaded scene (and its creation hook has run);
// OnEnabled and OnDisabled mark that turning on and off, for every component type (a
// Transform is always enabled). Subsystems keep their registries of renderers, colliders and
// the like filled from these two hooks instead of searching the world.
class Component : public Object {
public:
    SceneObject* GetSceneObject() const { return _sceneObject; }
    Transform* GetTransform() const;
    template <typename T>
    T* GetComponent() const;

    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<Component> NewEmpty() const = 0;
    // The per-frame hooks the type overrides (detail::FrameHook bits); a class without its
    // own HEARTH_COMPONENT is treated as overriding them all.
    virtual uint32_t FrameHooks() const { return detail::AllFrameHooks; }
    // Serialized settings; override, call the base first, then add your own fields.
    virtual void DeclareFields(FieldList&) {}

    // The creation hook has run.
    bool IsCreated() const { return _created; }

    bool IsEnabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled and its object active in the hierarchy: OnEnabled has run, OnDisabled not since.
    bool IsActiveAndEnabled() const { return _live; }
    // A Behaviour (hot paths ask this instead of a dynamic_cast).
    bool IsBehaviour() const { return _isBehaviour; }

protected:
    Component() = default;
    // The creation hook: when the component first belongs to an active hierarchy; once.
    virtual void OnCreated() {}
    virtual void OnDestroyed() {}
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    // This object's parent (or an ancestor's) changed: called on every component of the
    // re-parented object and of its descendants.
    virtual void OnTransformParentChanged() {}
    // A child was added to or removed from this object.
    virtual void OnTransformChildrenChanged() {}

    // Not hooks: components that are not behaviours have no per-frame hooks. These names let
    // HEARTH_COMPONENT tell, for any component type, whether a behaviour overrides them.
    void OnUpdate() {}
    void OnFixedUpdate() {}
    void OnLateUpdate() {}
    void OnApplicationPaused(bool) {}

private:
    friend class World;
    friend class SceneObject;
    SceneObject* _sceneObject = nullptr;
    bool _created = false;
    bool _enabled = true;
    bool _live = false;  // OnEnabled has run and OnDisabled not since

protected:
    bool _isBehaviour = false;  // set by Behaviour: the hot paths avoid a dynamic_cast
};

// The physics and animation modules define these; behaviours only take references.
class Collider;
class Collision;
class Collider2D;
class Collision2D;
class Routine;
class RoutineHandle;

// A component with per-frame hooks, the event hooks modules call, and routines.
class Behaviour : public Component {
public:
    bool HasStarted() const { return _started; }

    // Event hooks, called by the modules through World::SendToBehaviours on each live
    // behaviour of the object concerned.
    virtual void OnTriggerEntered(Collider&) {}
    virtual void OnTriggerStayed(Collider&) {}
    virtual void OnTriggerExited(Collider&) {}
    virtual void OnCollisionEntered(const Collision&) {}
    virtual void OnCollisionStayed(const Collision&) {}
    virtual void OnCollisionExited(const Collision&) {}
    virtual void OnTriggerEntered2D(Collider2D&) {}
    virtual void OnTriggerStayed2D(Collider2D&) {}
    virtual void OnTriggerExited2D(Collider2D&) {}
    virtual void OnCollisionEntered2D(const Collision2D&) {}
    virtual void OnCollisionStayed2D(const Collision2D&) {}
    virtual void OnCollisionExited2D(const Collision2D&) {}
    virtual void OnAnimatorIK(int /*layer*/) {}

protected:
    Behaviour() { _isBehaviour = true; }
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnApplicationPaused(bool) {}

public:
    // Routines started by a behaviour stop when it is disabled, deactivated or destroyed.
    // Starting one on a behaviour that is not active and enabled logs a warning and does
    // nothing (the handle reads as finished).
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

private:
    friend class World;
    friend class RoutineScheduler;
    int _routineCount = 0;  // routines this behaviour owns (stopping none costs nothing)
    bool _started = false;  // OnStart has run
    bool _queuedStart = false;
    bool _enlisted = false;  // has its places in the world's per-hook lists
    uint32_t _hooks = 0;     // FrameHooks(), read when first enlisted
    int _slots[4] = {-1, -1, -1, -1};  // its place in each per-hook list, kept for life
};

}  // namespace hearth
