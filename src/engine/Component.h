#pragma once
// Components: the parts a scene object is made of. Behaviour adds the enabled flag and the
// lifecycle hooks the engine calls at fixed moments of the frame.
#include <memory>
#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/Object.h"

namespace hearth {

class SceneObject;
class Transform;

// Put first in the body of every concrete component class: names the type and lets the
// engine make an empty one of it (for copies). Leaves the access private.
#define HEARTH_COMPONENT(T)                                                                   \
public:                                                                                       \
    static constexpr const char* StaticTypeName() { return #T; }                             \
    const char* TypeName() const override { return #T; }                                     \
    std::unique_ptr<::hearth::Component> NewEmpty() const override { return std::make_unique<T>(); } \
                                                                                              \
private:

class Component : public Object {
public:
    SceneObject* GetSceneObject() const { return _sceneObject; }
    Transform* GetTransform() const;
    template <typename T>
    T* GetComponent() const;

    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<Component> NewEmpty() const = 0;
    // Serialized settings; override, call the base first, then add your own fields.
    virtual void DeclareFields(FieldList&) {}

    // The creation hook has run.
    bool IsCreated() const { return _created; }

protected:
    Component() = default;
    // The creation hook: when the component first belongs to an active hierarchy; once.
    virtual void OnCreated() {}
    virtual void OnDestroyed() {}

private:
    friend class World;
    friend class SceneObject;
    SceneObject* _sceneObject = nullptr;
    bool _created = false;

protected:
    bool _isBehaviour = false;  // set by Behaviour: the hot paths avoid a dynamic_cast
};

class Collider;
class Routine;
class RoutineHandle;

class Behaviour : public Component {
public:
    bool IsEnabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled and its object active in the hierarchy: the hooks run.
    bool IsActiveAndEnabled() const { return _live; }
    bool HasStarted() const { return _started; }

protected:
    Behaviour() { _isBehaviour = true; }
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnTriggerEntered(Collider&) {}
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
    bool _enabled = true;
    bool _live = false;     // OnEnabled has run and OnDisabled not since
    bool _started = false;  // OnStart has run
    bool _queuedStart = false;
    int _liveIndex = -1;    // slot in the world's list of live behaviours
};

}  // namespace hearth
