#pragma once
// The interface event system: the current EventSystem reads the input facade (touches,
// mouse, keys) each frame, raycasts every canvas (and, through physics raycasters, the scene
// behind it), and sends pointer, drag, scroll, selection and navigation events to handlers
// found on the object hit or its ancestors.
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/UiSystem.h"

namespace hearth {

class EventSystem;

struct BaseEventData {
    EventSystem* eventSystem = nullptr;
    bool used = false;
    void Use() { used = true; }
};

enum class PointerButton { Left, Right, Middle };

struct PointerEventData : BaseEventData {
    int pointerId = -1;                  // -1, -2, -3: mouse buttons; 0 and up: touches
    PointerButton button = PointerButton::Left;
    Vector2 position{0};
    Vector2 delta{0};
    Vector2 pressPosition{0};
    Vector2 scrollDelta{0};
    int clickCount = 0;
    double clickTime = -1;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    bool dragging = false;
    Ref<SceneObject> pointerEnter;       // the object the pointer is over (the raycast hit)
    Ref<SceneObject> pointerPress;       // the object that took the press
    Ref<SceneObject> lastPress;
    Ref<SceneObject> rawPointerPress;    // the object hit at the press
    Ref<SceneObject> pointerDrag;        // the object that takes drag events
    Ref<SceneObject> pointerClick;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<SceneObject>> hovered;
    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
};

enum class MoveDirection { Left, Up, Right, Down, None };

struct AxisEventData : BaseEventData {
    MoveDirection moveDir = MoveDirection::None;
    Vector2 moveVector{0};
};

// Handlers: components that implement these receive the events.
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
class IInitializePotentialDragHandler { public: virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
class IDropHandler { public: virtual ~IDropHandler() = default; virtual void OnDrop(PointerEventData&) = 0; };
class IScrollHandler { public: virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData&) = 0; };
class ISelectHandler { public: virtual ~ISelectHandler() = default; virtual void OnSelect(BaseEventData&) = 0; };
class IDeselectHandler { public: virtual ~IDeselectHandler() = default; virtual void OnDeselect(BaseEventData&) = 0; };
class IUpdateSelectedHandler { public: virtual ~IUpdateSelectedHandler() = default; virtual void OnUpdateSelected(BaseEventData&) = 0; };
class IMoveHandler { public: virtual ~IMoveHandler() = default; virtual void OnMove(AxisEventData&) = 0; };
class ISubmitHandler { public: virtual ~ISubmitHandler() = default; virtual void OnSubmit(BaseEventData&) = 0; };
class ICancelHandler { public: virtual ~ICancelHandler() = default; virtual void OnCancel(BaseEventData&) = 0; };

namespace ExecuteEvents {

// Calls the handler on every live component of the object that implements H. Components
// added or destroyed by a handler are seen as they are when their turn comes.
template <typename H, typename D>
bool Execute(SceneObject* target, D& data, void (H::*fn)(D&)) {
    if (!target || !IsAlive(target)) return false;
    Component* snapshot[32];
    int count = 0;
    for (const auto& c : target->Components()) {
        if (count == 32) break;
        if (dynamic_cast<H*>(c.get())) snapshot[count++] = c.get();
    }
    bool any = false;
    for (int i = 0; i < count; ++i) {
        Component* c = snapshot[i];
        if (!IsAlive(c) || !c->IsActiveAndEnabled()) continue;
        (dynamic_cast<H*>(c)->*fn)(data);
        any = true;
    }
    return any;
}

template <typename H>
bool CanHandle(SceneObject* object) {
    if (!object) return false;
    for (const auto& c : object->Components())
        if (dynamic_cast<H*>(c.get()) && c->IsActiveAndEnabled()) return true;
    return false;
}

// The object or its nearest ancestor that has a live H.
template <typename H>
SceneObject* GetEventHandler(SceneObject* root) {
    for (SceneObject* o = root; o; o = o->GetTransform()->GetParent() ? o->GetTransform()->GetParent()->GetSceneObject() : nullptr)
        if (CanHandle<H>(o)) return o;
    return nullptr;
}

// Sends to the nearest handler up from root; returns the object that handled it.
template <typename H, typename D>
SceneObject* ExecuteHierarchy(SceneObject* root, D& data, void (H::*fn)(D&)) {
    SceneObject* handler = GetEventHandler<H>(root);
    if (handler) Execute(handler, data, fn);
    return handler;
}

}  // namespace ExecuteEvents

// Finds scene objects behind the interface under a screen point: a ray from the camera on
// its object (or the main camera) through the physics world, on the layers of EventMask.
// A query of its own, or one installed for the world with SetDefaultRayQuery, replaces the
// physics ray (objects without colliders, tests).
class PhysicsRaycaster final : public Component {
    HEARTH_COMPONENT(PhysicsRaycaster)

public:
    using Hit = SceneRayHit;
    // Answers a screen point with the hit, if any, on the given layer mask.
    using Query = std::function<bool(Vector2 screen, uint32_t layerMask, Hit& hit)>;
    using RayQuery = SceneRayQuery;
    static void SetDefaultRayQuery(RayQuery query) { DefaultRayQuery() = std::move(query); }
    uint32_t EventMask = ~(1u << 2);  // every layer but "Ignore Raycast"
    float MaxDistance = 1000.0f;
    void SetQuery(Query query) { _query = std::move(query); }
    bool Raycast(Vector2 screen, RaycastResult& out) const;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    static RayQuery& DefaultRayQuery();
    Query _query;
};

class EventSystem final : public Component {
    HEARTH_COMPONENT(EventSystem)

public:
    // The live event system of the world (the latest enabled), or null.
    static EventSystem* Current();

    // Pixels a pointer must move from its press before a drag begins.
    int PixelDragThreshold = 10;
    bool SendNavigationEvents = true;
    // Selected when a navigation key is pressed and nothing is selected.
    Ref<SceneObject> FirstSelected;

    SceneObject* CurrentSelected() const { return _selected.Get(); }
    // Deselects the previous selection and selects this object (null: nothing).
    void SetSelected(SceneObject* object);
    bool AlreadySelecting() const { return _selecting; }

    // Everything under the event's position, topmost first: interface, then scene.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results);
    // Whether the pointer (a touch's finger id, or -1 for the mouse) is over an interface
    // element that catches pointer hits.
    bool IsPointerOverGameObject(int pointerId = -1);

    // Reads the input and sends this frame's events (called in the InterfaceEvents phase).
    void Process();
    // Sends the events of one pointer from its state this frame (what Process does for
    // each touch and the mouse).
    void ProcessPointer(int pointerId, Vector2 position, bool pressed, bool released, Vector2 scroll = Vector2(0),
                        bool isTouch = false);
    // Keyboard: Tab / Shift+Tab and the arrows move the selection; Enter submits; Escape
    // cancels. Under an open modal layer (ModalLayer) they reach only its controls and Escape
    // closes the layer.
    void Navigate(MoveDirection direction);
    void Tab(bool backwards);
    void Submit();
    void Cancel();

    // Whether a modal layer was open when this frame's keys were read (so a key that closed
    // it is not taken again by the screens below).
    bool KeysMetModal() const;
    // Follows the topmost modal layer: a selection outside a layer that opened is put aside
    // (and given back when the layer closes). Process does this every frame.
    void FollowModal();

    PointerEventData* PointerData(int pointerId);
    void RegisterPhysicsRaycaster(PhysicsRaycaster& r);
    void UnregisterPhysicsRaycaster(PhysicsRaycaster& r);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    PointerEventData& GetPointerData(int pointerId);
    void HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter);
    void ProcessPress(PointerEventData& data, bool pressed, bool released, bool isTouch);
    void ProcessDrag(PointerEventData& data);
    void ProcessKeys();
    void ReleaseAll();

    std::vector<PointerEventData> _pointers;
    std::vector<RaycastResult> _results;
    std::vector<PhysicsRaycaster*> _physics;
    Ref<SceneObject> _selected;
    bool _selecting = false;
    struct PutAside {
        Ref<Component> layer;
        Ref<SceneObject> selection;
    };
    Ref<Component> _modal;              // the topmost modal layer last seen
    std::vector<PutAside> _putAside;    // selections taken away by layers still open
    int64_t _keysMetModalFrame = -1;
    bool _touchesLastFrame[16]{};
};

}  // namespace hearth
