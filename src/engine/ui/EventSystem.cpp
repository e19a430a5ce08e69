#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/ModalLayer.h"
#include "engine/ui/Selectable.h"

namespace hearth {

namespace {
constexpr double DOUBLE_CLICK_TIME = 0.3;

// Accepts null and returns null at a root, so the loops that climb the hierarchy need no checks of
// their own.
SceneObject* ParentOf(SceneObject* o) {
    Transform* p = o ? o->GetTransform()->GetParent() : nullptr;
    return p ? p->GetSceneObject() : nullptr;
}

// Touch ids (0 and up) and -1 both fall through to Left, so a touch acts as a left press.
PointerButton ButtonOf(int pointerId) {
    return pointerId == -2 ? PointerButton::Right : pointerId == -3 ? PointerButton::Middle : PointerButton::Left;
}

// The nearest object that is an ancestor of both, where an object counts as its own ancestor. Null
// when either argument is null or the two are in separate trees.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
    for (SceneObject* x = a; x; x = ParentOf(x))
        for (SceneObject* y = b; y; y = ParentOf(y))
            if (x == y) return x;
    return nullptr;
}
}  // namespace

// ---- PhysicsRaycaster

bool PhysicsRaycaster::Raycast(Vector2 screen, RaycastResult& out) const {
    // Filled by the first source available: this raycaster's own query, the world's ray query,
    // then physics. A miss from the chosen source is final; the next one isn't tried. A hit
    // without an object counts as a miss.
    Hit hit;
    if (_query) {
        if (!_query(screen, EventMask, hit) || !hit.object) return false;
    } else {
        // Through the camera on this object (or the main camera) into the scene: the world's
        // ray query when one is installed, otherwise the physics world's raycast.
        Camera* camera = GetComponent<Camera>();
        if (!camera || !camera->IsActiveAndEnabled()) camera = Camera::Main();
        if (!camera) return false;
        Ray ray = camera->ScreenPointToRay(Vector3(screen, 0));
        if (const RayQuery& query = DefaultRayQuery()) {
            if (!query(ray.origin, ray.direction, MaxDistance, EventMask, hit) || !hit.object) return false;
        } else {
            RaycastHit physicsHit;
            if (!Physics::Raycast(ray.origin, ray.direction, &physicsHit, MaxDistance, EventMask) ||
                !physicsHit.GetSceneObject())
                return false;
            hit.object = physicsHit.GetSceneObject();
            hit.distance = physicsHit.distance;
            hit.point = physicsHit.point;
        }
    }
    // Written only after a hit, so a false return leaves the caller's result untouched.
    out = RaycastResult{};
    out.object = hit.object;
    out.distance = hit.distance;
    out.worldPosition = hit.point;
    out.screenPosition = screen;
    // Marks a scene hit: RaycastAll compares distances only between results of order 1.
    out.raycasterOrder = 1;
    return true;
}

PhysicsRaycaster::RayQuery& PhysicsRaycaster::DefaultRayQuery() {
    // Module state: kept by the interface subsystem, so each world starts without one.
    return UiSystem::Get().PhysicsRayQuery();
}

void PhysicsRaycaster::OnEnabled() {
    // Without a current event system nothing is registered here; EventSystem::OnEnabled picks up
    // the raycasters that are already active.
    if (EventSystem* e = EventSystem::Current()) e->RegisterPhysicsRaycaster(*this);
}

void PhysicsRaycaster::OnDisabled() {
    if (EventSystem* e = EventSystem::Current()) e->UnregisterPhysicsRaycaster(*this);
}

// ---- EventSystem

EventSystem* EventSystem::Current() {
    auto* ui = UiSystem::Find();
    return ui ? ui->CurrentEventSystem() : nullptr;
}

void EventSystem::OnEnabled() {
    // Room for every touch and mouse button up front: a handler that feeds a pointer of its
    // own (a bot) never moves the records another pointer's dispatch is using.
    _pointers.reserve(InputSystem::MAX_TOUCHES + 4);
    UiSystem::Get().SetCurrentEventSystem(this);
    // Physics raycasters enabled before the event system.
    for (PhysicsRaycaster* r : World::Get().FindObjectsOfType<PhysicsRaycaster>())
        if (r->IsActiveAndEnabled()) RegisterPhysicsRaycaster(*r);
}

void EventSystem::OnDisabled() {
    // Comes before this system stops being the current one, so handlers told of the release can
    // still reach it through Current().
    ReleaseAll();
    auto* ui = UiSystem::Find();
    // If another event system has been enabled since, it is the current one and must stay so.
    if (ui && ui->CurrentEventSystem() == this) ui->SetCurrentEventSystem(nullptr);
}

// A raycaster can arrive both from its own OnEnabled and from the event system's search, so
// duplicates are dropped; otherwise its hits would be listed twice.
void EventSystem::RegisterPhysicsRaycaster(PhysicsRaycaster& r) {
    if (std::find(_physics.begin(), _physics.end(), &r) == _physics.end()) _physics.push_back(&r);
}

// The list holds raw pointers, so a raycaster has to leave it when disabled.
void EventSystem::UnregisterPhysicsRaycaster(PhysicsRaycaster& r) {
    _physics.erase(std::remove(_physics.begin(), _physics.end(), &r), _physics.end());
}

void EventSystem::SetSelected(SceneObject* object) {
    if (_selecting) return;  // a select handler that selects again is ignored
    if (object == _selected.Get()) return;
    _selecting = true;
    BaseEventData data;
    data.eventSystem = this;
    SceneObject* previous = _selected.Get();
    // Stored before either handler runs, so OnDeselect already sees the new object as
    // CurrentSelected().
    _selected = Ref<SceneObject>(object);
    ExecuteEvents::Execute(previous, data, &IDeselectHandler::OnDeselect);
    // The deselect handler may have destroyed the object about to be told of its selection.
    if (object && IsAlive(object)) ExecuteEvents::Execute(object, data, &ISelectHandler::OnSelect);
    _selecting = false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) {
    UiSystem::Get().RaycastAll(data.position, results);
    if (ModalLayer::Topmost()) return;  // the scene behind an open modal layer is out of reach
    for (PhysicsRaycaster* r : _physics) {
        RaycastResult hit;
        if (r->IsActiveAndEnabled() && r->Raycast(data.position, hit)) results.push_back(hit);
    }
    // The scene's hits after the interface's, nearest first.
    InsertionSort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.raycasterOrder != b.raycasterOrder) return a.raycasterOrder < b.raycasterOrder;
        return a.raycasterOrder == 1 && a.distance < b.distance;
    });
}

// Only looks up: null for a pointer that has no record yet, where GetPointerData would create one.
PointerEventData* EventSystem::PointerData(int pointerId) {
    for (auto& p : _pointers)
        if (p.pointerId == pointerId) return &p;
    return nullptr;
}

PointerEventData& EventSystem::GetPointerData(int pointerId) {
    if (PointerEventData* p = PointerData(pointerId)) return *p;
    if (_pointers.size() == _pointers.capacity()) {
        // More pointers than there are fingers: reuse the oldest record that is not pressed.
        for (auto& p : _pointers)
            if (!p.pointerPress.Get() && !p.pointerDrag.Get() && p.pointerId != -1) {
                // Sends the pending exits while the record still knows what was hovered; the reset
                // on the next line forgets it.
                HandlePointerExitAndEnter(p, nullptr);
                p = PointerEventData{};
                p.pointerId = pointerId;
                p.eventSystem = this;
                p.button = ButtonOf(pointerId);
                return p;
            }
    }
    PointerEventData data;
    data.pointerId = pointerId;
    data.eventSystem = this;
    data.button = ButtonOf(pointerId);
    _pointers.push_back(std::move(data));
    return _pointers.back();
}

// Moves a pointer's hover from its old target to newEnter, telling only the objects whose state
// changes. With A holding B and D, and B holding C, going from C to D makes A the common root: C
// and B get exits, D gets an enter, and A hears nothing. A null newEnter sends exits to everything
// hovered.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter) {
    // With no old target left to climb from, the hovered list is the only record of who is owed an
    // exit. A non-null newEnter then goes on below with no common root, so its whole chain is
    // entered.
    if (!newEnter || !data.pointerEnter.Get()) {
        for (size_t i = 0; i < data.hovered.size(); ++i)
            ExecuteEvents::Execute(data.hovered[i].Get(), data, &IPointerExitHandler::OnPointerExit);
        data.hovered.clear();
        if (!newEnter) {
            data.pointerEnter = Ref<SceneObject>();
            return;
        }
    }
    if (data.pointerEnter.Get() == newEnter) return;
    SceneObject* common = CommonRoot(data.pointerEnter.Get(), newEnter);
    for (SceneObject* o = data.pointerEnter.Get(); o && o != common; o = ParentOf(o)) {
        ExecuteEvents::Execute(o, data, &IPointerExitHandler::OnPointerExit);
        // Also drops entries whose object is gone, which could no longer match o.
        data.hovered.erase(std::remove_if(data.hovered.begin(), data.hovered.end(),
                                          [&](const Ref<SceneObject>& r) { return r.Get() == o || !r.Get(); }),
                           data.hovered.end());
    }
    data.pointerEnter = Ref<SceneObject>(newEnter);
    for (SceneObject* o = newEnter; o && o != common; o = ParentOf(o)) {
        // An enter handler further down the chain may have destroyed this ancestor.
        if (!IsAlive(o)) break;
        ExecuteEvents::Execute(o, data, &IPointerEnterHandler::OnPointerEnter);
        data.hovered.push_back(Ref<SceneObject>(o));
    }
}

void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released, bool isTouch) {
    SceneObject* over = data.pointerCurrentRaycast.object;
    if (pressed) {
        data.eligibleForClick = true;
        // With no movement, ProcessDrag returns early in the frame of the press, so a drag starts
        // in a later frame at the earliest.
        data.delta = Vector2(0);
        data.dragging = false;
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        // A press away from the selection deselects it.
        if (ExecuteEvents::GetEventHandler<ISelectHandler>(over) != CurrentSelected()) SetSelected(nullptr);
        // A touch doesn't hover before it lands, so the enter is sent here to arrive before the
        // pointer down. ProcessPointer would otherwise send it only after the press.
        if (isTouch && data.pointerEnter.Get() != over) HandlePointerExitAndEnter(data, over);
        SceneObject* newPressed = ExecuteEvents::ExecuteHierarchy(over, data, &IPointerDownHandler::OnPointerDown);
        over = IsAlive(over) ? over : nullptr;
        SceneObject* newClick = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        // An object that handles clicks but not pointer down still counts as pressed, so it gets
        // the pointer up and its clicks are counted.
        if (!newPressed) newPressed = newClick;
        double now = Time::UnscaledNow();
        // Measured from the previous press on the same object, not from the first of the series.
        // Presses at 1.00, 1.25 and 1.60 give counts of 1, 2 and 1, as the last gap of 0.35 is too
        // long.
        if (newPressed && newPressed == data.lastPress.Get() && now - data.clickTime < DOUBLE_CLICK_TIME)
            ++data.clickCount;
        else
            data.clickCount = 1;
        data.clickTime = now;
        data.pointerPress = Ref<SceneObject>(newPressed);
        data.lastPress = Ref<SceneObject>(newPressed);
        data.rawPointerPress = Ref<SceneObject>(over);
        data.pointerClick = Ref<SceneObject>(newClick);
        data.pointerDrag = Ref<SceneObject>(ExecuteEvents::GetEventHandler<IDragHandler>(over));
        if (SceneObject* drag = data.pointerDrag.Get())
            ExecuteEvents::Execute(drag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    }
    if (released) {
        ExecuteEvents::Execute(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
        over = IsAlive(over) ? over : nullptr;
        SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        SceneObject* click = data.pointerClick.Get();
        // A click needs the same handler under the pointer at press and release; sliding off a
        // button before letting go sends only the pointer up.
        if (click && click == clickHandler && data.eligibleForClick)
            ExecuteEvents::Execute(click, data, &IPointerClickHandler::OnPointerClick);
        over = IsAlive(over) ? over : nullptr;
        // The drop goes out before OnEndDrag, while pointerDrag still names the dragged object for
        // the receiver to read.
        if (data.pointerDrag.Get() && data.dragging) ExecuteEvents::ExecuteHierarchy(over, data, &IDropHandler::OnDrop);
        data.eligibleForClick = false;
        data.pointerPress = Ref<SceneObject>();
        data.rawPointerPress = Ref<SceneObject>();
        data.pointerClick = Ref<SceneObject>();
        if (data.pointerDrag.Get() && data.dragging)
            ExecuteEvents::Execute(data.pointerDrag.Get(), data, &IEndDragHandler::OnEndDrag);
        data.dragging = false;
        data.pointerDrag = Ref<SceneObject>();
        if (isTouch) {
            // A lifted finger is over nothing, so everything it hovered gets an exit. A mouse
            // stays where it is and only has its target refreshed.
            HandlePointerExitAndEnter(data, nullptr);
        } else {
            over = IsAlive(over) ? over : nullptr;
            if (over != data.pointerEnter.Get()) HandlePointerExitAndEnter(data, over);
        }
    }
}

void EventSystem::ProcessDrag(PointerEventData& data) {
    SceneObject* drag = data.pointerDrag.Get();
    if (!drag || !data.IsPointerMoving()) return;
    if (!data.dragging) {
        Vector2 d = data.position - data.pressPosition;
        float threshold = static_cast<float>(PixelDragThreshold);
        // Compares squared lengths, which avoids a square root. With the default of 10, a move of
        // (6, 8) gives 100 and starts the drag, while (6, 7) gives 85 and doesn't.
        if (!data.useDragThreshold || glm::dot(d, d) >= threshold * threshold) {
            ExecuteEvents::Execute(drag, data, &IBeginDragHandler::OnBeginDrag);
            data.dragging = true;
            data.eligibleForClick = false;  // a drag is never also a click
        }
    }
    if (data.dragging) {
        // A drag takes over from the press: no click follows.
        if (data.pointerPress.Get() != data.pointerDrag.Get()) {
            // Reached when the drag belongs to another object than the press, such as a button
            // inside a draggable list. The button gets its pointer up now, and clearing
            // pointerPress keeps the release from sending a second one. When one object took both,
            // it stays pressed until the release.
            ExecuteEvents::Execute(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
            data.eligibleForClick = false;
            data.pointerPress = Ref<SceneObject>();
            data.rawPointerPress = Ref<SceneObject>();
        }
        ExecuteEvents::Execute(data.pointerDrag.Get(), data, &IDragHandler::OnDrag);
    }
}

void EventSystem::ProcessPointer(int pointerId, Vector2 position, bool pressed, bool released, Vector2 scroll, bool isTouch) {
    PointerEventData& data = GetPointerData(pointerId);
    data.eventSystem = this;
    data.used = false;
    // A new touch may land far from where the last one with this id ended, so that jump isn't
    // counted as movement. The difference must be taken before position is overwritten.
    data.delta = pressed && isTouch ? Vector2(0) : position - data.position;
    data.position = position;
    data.scrollDelta = scroll;
    RaycastAll(data, _results);
    data.pointerCurrentRaycast = _results.empty() ? RaycastResult{} : _results.front();
    ProcessPress(data, pressed, released, isTouch);
    // The press may have destroyed what was hit.
    if (data.pointerCurrentRaycast.object && !IsAlive(data.pointerCurrentRaycast.object)) data.pointerCurrentRaycast = RaycastResult{};
    // Skipped for a lifted touch: ProcessPress has just sent its exits, and entering the target
    // again would leave it hovered with no finger on it.
    if (!released || !isTouch) {
        if (!isTouch || !released) HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.object);
        ProcessDrag(data);
    }
    if (scroll != Vector2(0)) {
        SceneObject* over = data.pointerCurrentRaycast.object;
        ExecuteEvents::ExecuteHierarchy(over, data, &IScrollHandler::OnScroll);
    }
}

// Ends whatever each pointer has in progress with pointer up, end drag and exits, but sends no
// click or drop, since the user didn't let go over anything.
void EventSystem::ReleaseAll() {
    for (PointerEventData& data : _pointers) {
        if (data.pointerPress.Get()) ExecuteEvents::Execute(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
        if (data.dragging && data.pointerDrag.Get()) ExecuteEvents::Execute(data.pointerDrag.Get(), data, &IEndDragHandler::OnEndDrag);
        data.pointerPress = Ref<SceneObject>();
        data.pointerDrag = Ref<SceneObject>();
        data.dragging = false;
        HandlePointerExitAndEnter(data, nullptr);
    }
}

void EventSystem::Navigate(MoveDirection direction) {
    SceneObject* selected = CurrentSelected();
    if (!selected || !selected->IsActiveInHierarchy() || !ModalLayer::AllowsInput(selected)) {
        SceneObject* first = FirstSelected.Get();
        if (!first || !first->IsActiveInHierarchy() || !ModalLayer::AllowsInput(first)) {
            Selectable* s = Selectable::FirstInReadingOrder();
            first = s ? s->GetSceneObject() : nullptr;
        }
        SetSelected(first);
        return;
    }
    AxisEventData data;
    data.eventSystem = this;
    data.moveDir = direction;
    ExecuteEvents::Execute(selected, data, &IMoveHandler::OnMove);
}

void EventSystem::Tab(bool backwards) {
    Selectable* current = nullptr;
    if (SceneObject* s = CurrentSelected()) current = s->GetComponent<Selectable>();
    Selectable* next = Selectable::NextInReadingOrder(current, backwards);
    // With no next control the current selection is kept, not cleared.
    if (next) SetSelected(next->GetSceneObject());
}

void EventSystem::Submit() {
    if (ModalLayer* modal = ModalLayer::Topmost(); modal && !modal->Owns(CurrentSelected())) {
        modal->PressDefault();
        return;
    }
    BaseEventData data;
    data.eventSystem = this;
    ExecuteEvents::Execute(CurrentSelected(), data, &ISubmitHandler::OnSubmit);
}

void EventSystem::Cancel() {
    if (ModalLayer* modal = ModalLayer::Topmost()) {
        modal->Close();
        return;
    }
    BaseEventData data;
    data.eventSystem = this;
    ExecuteEvents::Execute(CurrentSelected(), data, &ICancelHandler::OnCancel);
}

}  // namespace hearth

namespace hearth {

bool EventSystem::KeysMetModal() const { return _keysMetModalFrame == Time::FrameCount(); }

void EventSystem::FollowModal() {
    ModalLayer* top = ModalLayer::Topmost();
    if (top == _modal.Get() && (top || _putAside.empty())) return;
    // Layers that closed give back what they put aside: the oldest selection of those closing
    // together is the one from before all of them.
    SceneObject* giveBack = nullptr;
    for (size_t i = _putAside.size(); i-- > 0;) {
        Component* layer = _putAside[i].layer.Get();
        if (layer && layer->IsActiveAndEnabled()) continue;
        giveBack = _putAside[i].selection.Get();
        _putAside.erase(_putAside.begin() + static_cast<std::ptrdiff_t>(i));
    }
    _modal = Ref<Component>(top);
    SceneObject* selected = CurrentSelected();
    if (top && selected && !top->Owns(selected)) {
        _putAside.push_back({Ref<Component>(top), Ref<SceneObject>(selected)});
        SetSelected(nullptr);
    } else if ((!selected || !selected->IsActiveInHierarchy()) && giveBack && giveBack->IsActiveInHierarchy() &&
               ModalLayer::AllowsInput(giveBack)) {
        Selectable* s = giveBack->GetComponent<Selectable>();
        if (s && s->IsInteractable()) SetSelected(giveBack);
    }
}

}  // namespace hearth
