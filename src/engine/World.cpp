#include "engine/World.h"

#include <algorithm>
#include <array>
#include <exception>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/Reset.h"
#include "engine/Routine.h"

namespace hearth {
namespace {

std::unique_ptr<World>& Holder() {
    static std::unique_ptr<World> world;
    return world;
}

// Stops exceptions at the hook boundary. Callers rely on this to balance their counters: an
// exception escaping a hook would skip ReleaseScratch or --_dispatching and leave the world in a
// nested state for good.
template <typename F>
void Guarded(const Component& component, const char* hook, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Error(std::string(component.TypeName()) + "." + hook + " failed: " + e.what());
    } catch (...) {
        Log::Error(std::string(component.TypeName()) + "." + hook + " failed");
    }
}

}  // namespace

World::World()
    : _active(std::make_unique<Scene>()), _survivors(std::make_unique<Scene>()), _templates(std::make_unique<Scene>()) {
    _active->_name = "Untitled";
    _survivors->_name = "DontDestroyOnLoad";
    _templates->_name = "Templates";
    // An object counts as active only if its root's scene is loaded, so this one flag keeps
    // templates from being created, enabled or started.
    _templates->_loaded = false;
    for (auto& list : _hookLists) list.reserve(1024);
    _toStart.reserve(256);
    _startingNow.reserve(256);
    _pendingDestroy.reserve(64);
    _destroyingNow.reserve(64);
}

// The constructor is private, so the world is made with new here rather than with make_unique.
// After Reset the holder is empty and the next call builds a fresh world.
World& World::Get() {
    auto& world = Holder();
    if (!world) world.reset(new World());
    return *world;
}

World* World::Peek() { return Holder().get(); }

bool World::IsTearingDown() {
    auto& world = Holder();
    return world && world->_tearingDown;
}

// Rounds 0 to 3 destroy with hooks. Round 4 runs only if roots are still left, and then sets
// _hooksOff so that teardown hooks can add nothing more.
void World::Reset() {
    auto& world = Holder();
    if (!world) return;
    World& w = *world;
    if (w._tearingDown) return;  // asked again from a teardown hook
    w._tearingDown = true;
    // A reset in the middle of a build or copy would otherwise find hooks still deferred.
    w._deferHooks = 0;
    // Teardown hooks may create objects; a few rounds let such objects go with hooks, then
    // whatever is still being made goes without them.
    constexpr int ROUNDS = 4;
    for (int round = 0; round <= ROUNDS; ++round) {
        if (round == ROUNDS) {
            size_t left = 0;
            for (Scene* scene : {w._active.get(), w._survivors.get(), w._templates.get()}) left += scene->_roots.size();
            if (left == 0) break;
            Log::Error("World reset: teardown hooks keep creating objects; " + std::to_string(left) +
                       " destroyed without their hooks");
            w._hooksOff = true;
        }
        for (Scene* scene : {w._active.get(), w._survivors.get(), w._templates.get()}) {
            // Destroying a root erases it from _roots, so the walk needs its own copy. Newest
            // roots go first.
            std::vector<SceneObject*> roots = scene->_roots;
            for (auto it = roots.rbegin(); it != roots.rend(); ++it) w.DestroyImmediate(*it);
        }
    }
    // Drop the raw pointers of pending destroys before the graveyard frees the objects they point
    // to.
    w._pendingDestroy.clear();
    w._graveyard.clear();
    world.reset();
}

// ---- creation -------------------------------------------------------------------------

SceneObject* World::CreateObject(std::string name, Scene& scene) {
    // Scenes hold objects by raw pointer and do not own them. DestroyObjectTree hands the object
    // to _graveyard, which deletes it.
    auto* object = new SceneObject();
    object->SetName(std::move(name));
    auto transform = std::make_unique<Transform>();
    object->_transform = transform.get();
    transform->_sceneObject = object;
    // The Transform must be component 0: DestroyObjectTree keeps that slot for last, and
    // Instantiate starts copying at slot 1.
    object->_components.push_back(std::move(transform));
    object->_scene = &scene;
    scene._roots.push_back(object);
    if (_deferHooks == 0) Sync(*object);
    return object;
}

SceneObject* SceneObject::Create(std::string name) {
    World& w = World::Get();
    return w.CreateObject(std::move(name), w.ActiveScene());
}

SceneObject* SceneObject::CreateTemplate(std::string name) {
    World& w = World::Get();
    return w.CreateObject(std::move(name), w.TemplateScene());
}

void SceneObject::Attach(std::unique_ptr<Component> component) { World::Get().AttachComponent(*this, std::move(component)); }

// The pointer is taken before the move. Hooks that run inside Attach may already have destroyed
// the component, but its memory lasts until the graveyard is next cleared.
Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

void World::AttachComponent(SceneObject& object, std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->_sceneObject = &object;
    object._components.push_back(std::move(component));
    // On an inactive object nothing runs yet; OnCreated waits for the Sync that first finds the
    // object active.
    if (_deferHooks == 0 && object.IsActiveInHierarchy()) SyncComponent(*raw, true);
}

// ---- activity -------------------------------------------------------------------------

bool SceneObject::IsActiveInHierarchy() const {
    // Walks up to the root: one inactive ancestor is enough for false. The root must also be in a
    // loaded scene, so an object with neither parent nor scene, as during a move, is inactive.
    const SceneObject* o = this;
    while (true) {
        if (!o->_activeSelf) return false;
        Transform* parent = o->_transform->GetParent();
        if (!parent) return o->_scene && o->_scene->IsLoaded();
        o = parent->GetSceneObject();
    }
}

void SceneObject::SetActive(bool active) { World::Get().SetActive(*this, active); }

// Only roots carry _scene; on a child it is null, so the answer has to come from the root.
Scene* SceneObject::GetScene() const { return _transform->GetRoot()->GetSceneObject()->_scene; }

bool SceneObject::IsTemplate() const {
    Scene* scene = GetScene();
    return scene && !scene->IsLoaded();
}

void World::SetActive(SceneObject& object, bool active) {
    if (object.IsDestroyed() || object._activeSelf == active) return;
    // Taken before the flag changes. Under an inactive parent the hierarchy reads false before and
    // after, so toggling the child runs no hooks.
    bool before = object.IsActiveInHierarchy();
    object._activeSelf = active;
    // Outside a scene build every hierarchy is in line with its activity, so only a change
    // of activity in the hierarchy has hooks to run.
    if (_deferHooks == 0 && object.IsActiveInHierarchy() != before) Sync(object);
}

void Component::SetEnabled(bool enabled) { World::Get().SetEnabled(*this, enabled); }

void World::SetEnabled(Component& component, bool enabled) {
    if (component.IsDestroyed() || component._enabled == enabled) return;
    if (component._sceneObject && &component == component._sceneObject->_transform) {
        Log::Warning("A Transform cannot be disabled (" + component._sceneObject->GetName() + ")");
        return;
    }
    component._enabled = enabled;
    if (_deferHooks == 0 && component._sceneObject)
        SyncComponent(component, component._sceneObject->IsActiveInHierarchy());
}

// Components come before children, so a parent's hooks run ahead of its descendants'. The
// recursion takes the next scratch buffer, which leaves this depth's snapshot intact.
void World::Sync(SceneObject& object) {
    if (object.IsDestroyed()) return;
    bool active = object.IsActiveInHierarchy();
    // Hooks may add, remove or destroy components and children: walk snapshots, kept in one
    // reused buffer per nesting depth so that steady-state activation allocates nothing.
    size_t depth = AcquireScratch();
    {
        for (auto& c : object._components) _syncScratch[depth].push_back(c.get());
        for (size_t i = 0; i < _syncScratch[depth].size(); ++i) {  // the reference may move
            auto* c = static_cast<Component*>(_syncScratch[depth][i]);
            // A hook of an earlier component may have destroyed this one; the pointer is still
            // readable because the graveyard holds it.
            if (c->IsDestroyed()) continue;
            // A hook may change the hierarchy's activity: look again after one ran.
            if (SyncComponent(*c, active)) {
                if (object.IsDestroyed()) break;
                active = object.IsActiveInHierarchy();
            }
        }
    }
    if (!object.IsDestroyed() && !object._transform->_children.empty()) {
        // The component walk is over, so the same buffer can serve for the children.
        _syncScratch[depth].clear();
        for (Transform* child : object._transform->_children) _syncScratch[depth].push_back(child);
        for (size_t i = 0; i < _syncScratch[depth].size(); ++i) {
            if (object.IsDestroyed()) break;
            auto* child = static_cast<Transform*>(_syncScratch[depth][i]);
            // A child that a hook moved elsewhere is skipped here, since Reparent has already
            // synced it if its activity changed.
            if (!child->IsDestroyed() && child->GetParent() == object._transform) Sync(*child->GetSceneObject());
        }
    }
    ReleaseScratch();
}

// Moves one component at most from new to created to live, or from live to dormant. On an active
// object a disabled component still gets OnCreated but not OnEnabled; enabling it later gives only
// OnEnabled. Returning true tells Sync to read the object's activity again.
bool World::SyncComponent(Component& component, bool active) {
    bool hookRan = false;
    if (active && !component._created) {
        // Set before the hook, so that a nested Sync started from OnCreated does not run it a
        // second time.
        component._created = true;
        Guarded(component, "OnCreated", [&] { component.OnCreated(); });
        hookRan = true;
        if (component.IsDestroyed()) return true;
        // OnCreated may have switched its own object or an ancestor off, so the caller's value is
        // out of date.
        active = component._sceneObject->IsActiveInHierarchy();
    }
    bool shouldLive = active && component._enabled && component._created;
    if (shouldLive && !component._live) {
        GoLive(component);
        return true;
    }
    if (!shouldLive && component._live) {
        GoDormant(component);
        return true;
    }
    // A creation hook may start routines and then leave the behaviour short of live.
    if (!shouldLive && hookRan && component._isBehaviour) RoutineScheduler::Get().StopOwnedBy(static_cast<Behaviour*>(&component));
    return hookRan;
}

void World::GoLive(Component& c) {
    // Set before OnEnabled so that a hook which disables its own component is seen as live and
    // gets its OnDisabled.
    c._live = true;
    if (c._isBehaviour) {
        auto& b = static_cast<Behaviour&>(c);
        if (!b._enlisted) Enlist(b);
        // _queuedStart keeps a behaviour that is turned off and on before its start from being
        // queued twice.
        if (!b._started && !b._queuedStart) {
            b._queuedStart = true;
            _toStart.push_back(&b);
        }
    }
    Guarded(c, "OnEnabled", [&] { c.OnEnabled(); });
}

void World::GoDormant(Component& c) {
    c._live = false;
    // Routines stop before OnDisabled runs, so the hook already sees them ended.
    if (c._isBehaviour) RoutineScheduler::Get().StopOwnedBy(&static_cast<Behaviour&>(c));
    Guarded(c, "OnDisabled", [&] { c.OnDisabled(); });
}

// FrameHooks is read once, at first going live. Bit h selects list h: a mask of 5 (binary 101)
// joins lists 0 and 2. From then on _hookLists[h][_slots[h]] is this behaviour, which Delist and
// Compact must keep true.
void World::Enlist(Behaviour& b) {
    b._enlisted = true;
    b._hooks = b.FrameHooks();
    for (int h = 0; h < HOOK_LISTS; ++h) {
        if ((b._hooks & (1u << h)) == 0) continue;
        b._slots[h] = static_cast<int>(_hookLists[h].size());
        _hookLists[h].push_back(&b);
    }
}

void World::Delist(Behaviour& b) {
    if (!b._enlisted) return;
    b._enlisted = false;
    for (int h = 0; h < HOOK_LISTS; ++h) {
        if (b._slots[h] < 0) continue;
        auto index = static_cast<size_t>(b._slots[h]);
        auto& list = _hookLists[h];
        // During a pass even the last entry becomes a hole. If the behaviour at index 4 of 5
        // destroyed itself and a new one took the freed slot 4, the pass would go on to index 5
        // and miss it.
        if (_dispatching == 0 && index + 1 == list.size()) {
            list.pop_back();  // the newest leaves no hole
        } else {
            list[index] = nullptr;
            ++_hookHoles[h];
        }
        b._slots[h] = -1;
    }
}

void World::ReportHookFailure(const Component& component, const char* hook, const char* what) {
    std::string line = std::string(component.TypeName()) + "." + hook + " failed";
    if (what) line += std::string(": ") + what;
    Log::Error(line);
}

// Collects the subtree depth first, parents before children, then runs the hooks. Transforms are
// left out, and a component that an earlier hook destroyed or disabled is skipped.
void World::NotifyParentChanged(SceneObject& object) {
    size_t slot = AcquireScratch();
    // Snapshot the live components of the subtree first: the hooks may change it.
    std::vector<Transform*>& stack = _walkStack;  // no hook runs while it is in use
    stack.clear();
    stack.push_back(object._transform);
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        for (const auto& c : t->GetSceneObject()->_components)
            if (c->_live && c.get() != t) _syncScratch[slot].push_back(c.get());
        // Pushed in reverse so that they pop in sibling order: for children A, B the stack takes B
        // then A, and A's whole subtree is visited first.
        for (auto it = t->_children.rbegin(); it != t->_children.rend(); ++it) stack.push_back(*it);
    }
    for (size_t i = 0; i < _syncScratch[slot].size(); ++i) {
        auto* c = static_cast<Component*>(_syncScratch[slot][i]);
        if (!c->IsDestroyed() && c->_live) Guarded(*c, "OnTransformParentChanged", [c] { c->OnTransformParentChanged(); });
    }
    ReleaseScratch();
}

// Accepts null or a destroyed parent and does nothing, so callers can pass an old or new parent
// unchecked.
void World::NotifyChildrenChanged(Transform* parent) {
    if (!parent || parent->IsDestroyed()) return;
    size_t slot = AcquireScratch();
    for (const auto& c : parent->GetSceneObject()->_components)
        if (c->_live && c.get() != parent) _syncScratch[slot].push_back(c.get());
    for (size_t i = 0; i < _syncScratch[slot].size(); ++i) {
        auto* c = static_cast<Component*>(_syncScratch[slot][i]);
        if (!c->IsDestroyed() && c->_live)
            Guarded(*c, "OnTransformChildrenChanged", [c] { c->OnTransformChildrenChanged(); });
    }
    ReleaseScratch();
}

// ---- hierarchy ------------------------------------------------------------------------

void World::DetachFromParent(SceneObject& object) {
    Transform* t = object._transform;
    // An object is listed in one place, its parent's children or its scene's roots. Afterwards it
    // is in neither, so the caller must place it again or finish destroying it.
    if (Transform* parent = t->_parent) {
        std::erase(parent->_children, t);
        t->_parent = nullptr;
    } else if (object._scene) {
        std::erase(object._scene->_roots, &object);
        object._scene = nullptr;
    }
}

bool World::Reparent(SceneObject& object, Transform* parent, const Transform::Placement* keep) {
    if (object.IsDestroyed()) return false;
    if (parent && parent->IsDestroyed()) {
        Log::Error("Cannot parent " + object.GetName() + " to a destroyed object");
        return false;
    }
    // Activity and scene must be read before detaching; in between the object has no parent or
    // scene to read them from.
    bool before = object.IsActiveInHierarchy();
    Scene* scene = object.GetScene();
    Transform* t = object._transform;
    Transform* oldParent = t->_parent;
    DetachFromParent(object);
    if (parent) {
        t->_parent = parent;
        parent->_children.push_back(t);
    } else {
        // An object that becomes a root stays in the scene of its old root, so a child taken out
        // of a survivor is still a survivor.
        object._scene = scene ? scene : _active.get();
        object._scene->_roots.push_back(&object);
    }
    t->MarkChanged();
    if (keep) t->KeepWorldPlacement(*keep);
    // The move counts as done although no hook ran; whoever deferred the hooks syncs the result.
    if (_deferHooks > 0) return true;
    // Activity hooks come first, and they may destroy the object, hence the check before the
    // parent notice.
    if (object.IsActiveInHierarchy() != before) Sync(object);
    if (!object.IsDestroyed()) NotifyParentChanged(object);
    // Moving to the same parent puts the object last among its siblings but sends no children
    // notice.
    if (oldParent != parent) {
        NotifyChildrenChanged(oldParent);
        NotifyChildrenChanged(parent);
    }
    return true;
}

// Gives 0 for a child object, the same as for the first root.
int World::RootIndex(const SceneObject& object) const {
    if (!object._scene) return 0;
    auto& roots = object._scene->_roots;
    return static_cast<int>(std::find(roots.begin(), roots.end(), &object) - roots.begin());
}

void World::SetRootIndex(SceneObject& object, int index) {
    if (!object._scene) return;
    auto& roots = object._scene->_roots;
    std::erase(roots, &object);
    // The object is already out of the list, so index is its final place. With roots A, B, C,
    // moving A to 2 leaves B, C and inserts at the end: B, C, A. An index of 9 is clamped to the
    // same place.
    index = std::clamp(index, 0, static_cast<int>(roots.size()));
    roots.insert(roots.begin() + index, &object);
}

void World::MarkSurvivor(SceneObject& object) {
    // Survival belongs to whole hierarchies: marking a child carries its root and everything under
    // it along.
    SceneObject* root = object._transform->GetRoot()->GetSceneObject();
    if (root->_scene != _active.get()) return;  // already surviving, or a template
    std::erase(_active->_roots, root);
    root->_scene = _survivors.get();
    _survivors->_roots.push_back(root);
}

void DontDestroyOnLoad(SceneObject* object) {
    if (IsAlive(object)) World::Get().MarkSurvivor(*object);
}

// Depth-first search, parent before children. An inactive object hides its whole subtree from the
// search.
SceneObject* World::FindIn(SceneObject* object, std::string_view name) {
    if (!object->_activeSelf) return nullptr;
    if (object->GetName() == name) return object;
    for (Transform* child : object->_transform->_children)
        if (SceneObject* found = FindIn(child->GetSceneObject(), name)) return found;
    return nullptr;
}

SceneObject* World::FindByName(std::string_view name) const {
    for (const Scene* scene : {_active.get(), _survivors.get()})
        for (SceneObject* root : scene->_roots)
            if (SceneObject* found = FindIn(root, name)) return found;
    return nullptr;
}

// ---- destruction ----------------------------------------------------------------------

void World::Destroy(Object* object) {
    // _destroyPending lets a second request in the same frame fall through, so an object is queued
    // once.
    if (!object || object->IsDestroyed() || object->_destroyPending) return;
    object->_destroyPending = true;
    _pendingDestroy.push_back(object);
}

// Transform has to be tested before Component, because it is one too. Destroying a Transform takes
// its whole object, which cannot exist without it.
void World::DestroyImmediate(Object* object) {
    if (!object || object->IsDestroyed()) return;
    if (auto* sceneObject = dynamic_cast<SceneObject*>(object)) {
        DestroyObjectTree(*sceneObject);
    } else if (auto* transform = dynamic_cast<Transform*>(object)) {
        DestroyObjectTree(*transform->GetSceneObject());
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        DestroyComponentOnly(*component);
    }
}

// The order is OnDisabled, leaving the frame and start lists, OnDestroyed, then clearing the
// token. OnDestroyed therefore runs while the component still counts as existing and is still
// attached to its object.
void World::DestroyComponentOnly(Component& component) {
    if (component.IsDestroyed()) return;
    if (_hooksOff) {
        // With _live and _created cleared, the two hook calls below are passed over.
        component._live = false;
        if (component._isBehaviour) RoutineScheduler::Get().StopOwnedBy(static_cast<Behaviour*>(&component));
        component._created = false;  // no OnDestroyed
    }
    if (component._live) GoDormant(component);
    if (component._isBehaviour) {
        auto* b = static_cast<Behaviour*>(&component);
        Delist(*b);
        std::erase(_toStart, b);
        // RunStarts may be walking this list by index, so the entry is nulled; erasing it would
        // shift the rest and skip one.
        std::replace(_startingNow.begin(), _startingNow.end(), b, static_cast<Behaviour*>(nullptr));
    }
    if (component._created) Guarded(component, "OnDestroyed", [&] { component.OnDestroyed(); });
    // The hook may have destroyed the component by another route, and then it is already detached.
    if (component.IsDestroyed()) return;
    component._token->object = nullptr;
    SceneObject* owner = component._sceneObject;
    auto& list = owner->_components;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &component; });
    if (it != list.end()) {
        // Freeing is put off because the running hook, or a snapshot further up the stack, may
        // still point at the component.
        _graveyard.push_back(std::move(*it));
        list.erase(it);
    }
}

void World::DestroyObjectTree(SceneObject& object) {
    if (object.IsDestroyed()) return;
    // Disable the whole hierarchy first (with hooks), then destroy children before parents.
    object._activeSelf = false;
    if (!_hooksOff) Sync(object);
    if (object.IsDestroyed()) return;
    // Reads the list anew each time because hooks can change it. Every destroyed child detaches
    // itself, which shortens the list.
    while (!object._transform->_children.empty())
        DestroyObjectTree(*object._transform->_children.back()->GetSceneObject());
    // For components Transform, A, B the order is B, A, and then the Transform below. The bounds
    // check covers hooks that removed several components at once.
    for (size_t i = object._components.size(); i-- > 1;) {
        if (i < object._components.size()) DestroyComponentOnly(*object._components[i]);
    }
    Transform& transform = *object._transform;
    transform._token->object = nullptr;
    // Read before DetachFromParent nulls it, since the parent is told only once the child is out
    // of its list.
    Transform* parent = transform._parent;
    DetachFromParent(object);
    if (!_hooksOff) NotifyChildrenChanged(parent);
    object._token->object = nullptr;
    _graveyard.push_back(std::move(object._components[0]));
    object._components.clear();
    // The graveyard takes ownership of the object allocated in CreateObject.
    _graveyard.emplace_back(&object);
}

void World::EndOfFrame() {
    // Teardown hooks may call Destroy again. The swap lets those requests collect in the other
    // vector, and the loop goes on until none are left.
    while (!_pendingDestroy.empty()) {
        _destroyingNow.swap(_pendingDestroy);
        for (Object* o : _destroyingNow)
            if (!o->IsDestroyed()) DestroyImmediate(o);
        _destroyingNow.clear();
    }
    if (_hasPendingLoad) {
        // Cleared first, so that a load requested by the new scene during a frame stays pending
        // for the next frame's end.
        _hasPendingLoad = false;
        LoadNow(_pendingLoad);
    }
    // Freed only after the load, whose teardown adds the old scene's objects to the graveyard.
    _graveyard.clear();
    Compact();
}

// Closes holes and keeps the order: A, hole, B becomes A, B, and B's slot goes from 2 to 1.
void World::Compact() {
    if (_dispatching != 0) return;
    for (int h = 0; h < HOOK_LISTS; ++h) {
        if (_hookHoles[h] == 0) continue;
        auto& list = _hookLists[h];
        size_t out = 0;
        for (Behaviour* b : list) {
            if (!b) continue;
            b->_slots[h] = static_cast<int>(out);
            list[out++] = b;
        }
        list.resize(out);
        _hookHoles[h] = 0;
    }
}

// ---- copies ---------------------------------------------------------------------------

namespace {

// The map holds objects, Transforms and other components; the list holds only the other
// components, whose fields Instantiate remaps.
struct CopyMap {
    std::unordered_map<Object*, Object*> map;
    std::vector<std::pair<Component*, Component*>> components;  // (original, copy)
};

// Pairs fields by position, so DeclareFields must declare the same fields in the same order for
// both instances of a type.
void CopySettings(const Component& from, Component& to) {
    FieldList source, destination;
    const_cast<Component&>(from).DeclareFields(source);
    to.DeclareFields(destination);
    const auto& s = source.Fields();
    const auto& d = destination.Fields();
    for (size_t i = 0; i < s.size() && i < d.size(); ++i) s[i].ops->copy(d[i].ptr, s[i].ptr);
}

}  // namespace

SceneObject* World::Instantiate(const SceneObject& original, Transform* parent, bool keepWorldPlacement) {
    if (original.IsDestroyed()) return nullptr;
    if (parent && parent->IsDestroyed()) {
        Log::Error("Cannot instantiate " + original.GetName() + " under a destroyed parent");
        return nullptr;
    }
    ++_deferHooks;
    CopyMap copies;
    // Copy objects and components; settings are copied as declared, run-time state is not.
    std::function<SceneObject*(const SceneObject&, Scene&)> copyTree = [&](const SceneObject& from, Scene& scene) {
        SceneObject* to = CreateObject(from.GetName(), scene);
        to->_activeSelf = from._activeSelf;
        to->_layer = from._layer;
        to->_isStatic = from._isStatic;
        to->_tag = from._tag;
        copies.map[const_cast<SceneObject*>(&from)] = to;
        copies.map[from._transform] = to->_transform;
        CopySettings(*from._transform, *to->_transform);
        to->_transform->MarkChanged();
        for (size_t i = 1; i < from._components.size(); ++i) {
            const Component& c = *from._components[i];
            if (c.IsDestroyed()) continue;
            std::unique_ptr<Component> copy = c.NewEmpty();
            CopySettings(c, *copy);
            copy->_enabled = c._enabled;
            copies.map[const_cast<Component*>(&c)] = copy.get();
            copies.components.emplace_back(const_cast<Component*>(&c), copy.get());
            AttachComponent(*to, std::move(copy));
        }
        for (Transform* child : from._transform->_children) {
            SceneObject* childCopy = copyTree(*child->GetSceneObject(), scene);
            Reparent(*childCopy, to->_transform);
        }
        return to;
    };
    SceneObject* root = copyTree(original, *_active);
    RefRemapper remapper = [&](Object* target) -> Object* {
        auto it = copies.map.find(target);
        return it == copies.map.end() ? nullptr : it->second;
    };
    for (auto& [from, to] : copies.components) {
        FieldList fields;
        to->DeclareFields(fields);
        for (const Field& f : fields.Fields()) f.ops->remap(f.ptr, remapper);
    }
    if (parent) {
        Transform::Placement world = original._transform->WorldPlacement();
        Reparent(*root, parent, keepWorldPlacement ? &world : nullptr);
    }
    --_deferHooks;
    if (_deferHooks == 0) {
        Sync(*root);
        if (parent) NotifyChildrenChanged(parent);
    }
    return root;
}

SceneObject* Instantiate(const SceneObject& original, Transform* parent, bool keepWorldPlacement) {
    return World::Get().Instantiate(original, parent, keepWorldPlacement);
}

// ---- scenes ---------------------------------------------------------------------------

void World::RegisterBuilder(std::string name, SceneManager::Builder builder) { _builders[std::move(name)] = std::move(builder); }

bool World::HasBuilder(std::string_view name) const { return _builders.count(std::string(name)) > 0; }

bool World::RequestLoad(std::string_view name) {
    if (!HasBuilder(name)) {
        Log::Error("Scene not registered: " + std::string(name));
        return false;
    }
    // In a frame the load waits for EndOfFrame, and a later request replaces an earlier one. True
    // then means accepted, not loaded. Outside a frame the scene is built before this returns.
    if (_inFrame) {
        _pendingLoad = std::string(name);
        _hasPendingLoad = true;
    } else {
        LoadNow(std::string(name));
    }
    return true;
}

void World::LoadNow(const std::string& name) {
    // A copy, so the builder can register its own name again without destroying the function that
    // is running.
    SceneManager::Builder builder = _builders.at(name);
    // The roots as they stand: objects that teardown hooks make now belong to the new scene.
    std::vector<SceneObject*> leaving = _active->_roots;
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) DestroyImmediate(*it);
    _active->_name = name;
    ++_deferHooks;
    // If the builder throws, the objects made so far stay, and their hooks run as usual below.
    try {
        builder();
    } catch (const std::exception& e) {
        Log::Error("Scene " + name + " failed to build: " + e.what());
    } catch (...) {
        Log::Error("Scene " + name + " failed to build");
    }
    --_deferHooks;
    // All objects exist; now their creation hooks run in scene order.
    for (Scene* scene : {_active.get(), _survivors.get()}) {
        // Survivors are included because the builder may have marked new objects; those already in
        // line with their activity get no hook. Templates need no pass.
        std::vector<SceneObject*> roots = scene->_roots;
        for (SceneObject* root : roots)
            if (!root->IsDestroyed()) Sync(*root);
    }
}

void SceneManager::Register(std::string name, Builder builder) { World::Get().RegisterBuilder(std::move(name), std::move(builder)); }
bool SceneManager::IsRegistered(std::string_view name) { return World::Get().HasBuilder(name); }
namespace detail {
void CancelBackgroundLoad();
void PrepareNow(const std::string& scene);
}  // namespace detail

bool SceneManager::LoadScene(std::string_view name) {
    if (!World::Get().HasBuilder(name)) return World::Get().RequestLoad(name);  // logs the unknown name
    detail::CancelBackgroundLoad();
    detail::PrepareNow(std::string(name));
    return World::Get().RequestLoad(name);
}
const std::string& SceneManager::ActiveSceneName() { return World::Get().ActiveScene().Name(); }

// ---- frame dispatch -------------------------------------------------------------------

void World::RunStarts() {
    _startingNow.swap(_toStart);
    for (size_t i = 0; i < _startingNow.size(); ++i) {
        Behaviour* b = _startingNow[i];
        if (!b) continue;
        b->_queuedStart = false;
        if (b->_started) continue;
        if (b->_live) {
            b->_started = true;
            Guarded(*b, "OnStart", [&] { b->OnStart(); });
        } else {
            b->_queuedStart = true;
            _toStart.push_back(b);
        }
    }
    _startingNow.clear();
}

// Behaviours that go live during a pass join its end; unstarted ones wait for their start,
// except for the pause hook, which every live behaviour hears.
template <auto Hook, typename... Args>
void World::RunHook(int list, const char* name, bool startedOnly, Args... args) {
    ++_dispatching;
    auto& behaviours = _hookLists[list];
    for (size_t i = 0; i < behaviours.size(); ++i) {
        Behaviour* b = behaviours[i];
        if (b && b->_live && (b->_started || !startedOnly)) Guarded(*b, name, [&] { (b->*Hook)(args...); });
    }
    --_dispatching;
}

void World::RunFixedUpdates() { RunHook<&Behaviour::OnFixedUpdate>(1, "OnFixedUpdate", true); }
void World::RunUpdates() { RunHook<&Behaviour::OnUpdate>(0, "OnUpdate", true); }
void World::RunLateUpdates() { RunHook<&Behaviour::OnLateUpdate>(2, "OnLateUpdate", true); }
void World::RunApplicationPaused(bool paused) {
    RunHook<&Behaviour::OnApplicationPaused>(3, "OnApplicationPaused", false, paused);
}

size_t World::HookListeners(detail::FrameHook hook) const {
    for (int list = 0; list < HOOK_LISTS; ++list)
        if (hook == (1u << list))
            return _hookLists[list].size() - _hookHoles[list];
    return 0;
}

// ---- layers ---------------------------------------------------------------------------

namespace {
// Layers without a name here, 3 and 6 to 31, hold empty strings.
std::array<std::string, 32> DefaultLayerNames() {
    std::array<std::string, 32> names{};
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = DefaultLayerNames();
    return names;
}
}  // namespace

void detail::ResetLayers() { LayerNames() = DefaultLayerNames(); }

void Layers::SetName(int layer, std::string name) {
    if (layer < 0 || layer > 31) {
        Log::Error("Layer index out of range: " + std::to_string(layer));
        return;
    }
    LayerNames()[static_cast<size_t>(layer)] = std::move(name);
}

// Returns a reference into the table, so a later SetName on that layer changes what the caller
// reads. Out of range gives an empty string.
const std::string& Layers::LayerToName(int layer) {
    static const std::string none;
    if (layer < 0 || layer > 31) return none;
    return LayerNames()[static_cast<size_t>(layer)];
}

int Layers::NameToLayer(std::string_view name) {
    // Without this check an empty name would match the first unnamed layer. If two layers share a
    // name, the lower number is returned.
    if (name.empty()) return -1;
    auto& names = LayerNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// Unknown names add nothing. "Water" is layer 4 (16) and "UI" is layer 5 (32), so both together
// give 48.
uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto name : names)
        if (int layer = NameToLayer(name); layer >= 0) mask |= 1u << layer;
    return mask;
}

void SceneObject::SetLayer(int layer) {
    // 0 to 31 are the layers that fit the 32-bit masks of GetMask. Only this object changes; its
    // children keep their layers.
    if (layer < 0 || layer > 31) {
        Log::Error("A layer must be 0..31, not " + std::to_string(layer));
        return;
    }
    _layer = layer;
}

}  // namespace hearth
