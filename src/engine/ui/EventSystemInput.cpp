// The event system's reading of the input facade: touches, the mouse and the keys.
#include "engine/input/Input.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ModalLayer.h"

namespace hearth {

bool EventSystem::IsPointerOverGameObject(int pointerId) {
    Vector2 position;
    bool found = false;
    if (pointerId < 0) {
        position = Vector2(Input::MousePosition());
        found = true;
    } else {
        for (int i = 0; i < Input::TouchCount(); ++i) {
            Touch t = Input::GetTouch(i);
            if (t.fingerId == pointerId) {
                position = t.position;
                found = true;
                break;
            }
        }
    }
    if (!found) return false;
    // An open modal layer owns every pointer.
    if (ModalLayer::Topmost()) return true;
    UiSystem::Get().RaycastAll(position, _results);
    return !_results.empty();
}

void EventSystem::Process() {
    int touches = Input::TouchCount();
    Vector2 mouse(Input::MousePosition());
    // The left mouse button also acts as touch 0: a lone touch at the mouse is the mouse.
    bool fingers = touches > 1;
    if (touches == 1) fingers = glm::distance(Input::GetTouch(0).position, mouse) > 0.5f;
    if (fingers) {
        for (int i = 0; i < touches; ++i) {
            Touch t = Input::GetTouch(i);
            bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            ProcessPointer(t.fingerId, t.position, t.phase == TouchPhase::Began, released, Vector2(0), true);
        }
    } else {
        float notches = Input::GetAxis("Mouse ScrollWheel") * 10.0f;
        ProcessPointer(-1, mouse, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), Vector2(0, notches));
        for (int button = 1; button <= 2; ++button) {
            if (!Input::GetMouseButtonDown(button) && !Input::GetMouseButtonUp(button) && !Input::GetMouseButton(button)) continue;
            PointerEventData& data = GetPointerData(-1 - button);
            data.delta = mouse - data.position;
            data.position = mouse;
            data.scrollDelta = Vector2(0);
            data.pointerCurrentRaycast = PointerData(-1)->pointerCurrentRaycast;
            ProcessPress(data, Input::GetMouseButtonDown(button), Input::GetMouseButtonUp(button), false);
            ProcessDrag(data);
        }
    }
    if (!IsAlive(this) || !IsActiveAndEnabled()) return;
    FollowModal();
    if (ModalLayer::Topmost()) _keysMetModalFrame = Time::FrameCount();
    bool keysTaken = false;
    if (SceneObject* selected = CurrentSelected()) {
        BaseEventData data;
        data.eventSystem = this;
        ExecuteEvents::Execute(selected, data, &IUpdateSelectedHandler::OnUpdateSelected);
        keysTaken = data.used;
    }
    if (!IsAlive(this) || !IsActiveAndEnabled()) return;
    if (SendNavigationEvents && !keysTaken) ProcessKeys();
}

void EventSystem::ProcessKeys() {
    bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    if (Input::GetKeyDown(KeyCode::Tab)) Tab(shift);
    if (Input::GetKeyDown(KeyCode::Left)) Navigate(MoveDirection::Left);
    if (Input::GetKeyDown(KeyCode::Right)) Navigate(MoveDirection::Right);
    if (Input::GetKeyDown(KeyCode::Up)) Navigate(MoveDirection::Up);
    if (Input::GetKeyDown(KeyCode::Down)) Navigate(MoveDirection::Down);
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) Submit();
    if (Input::GetKeyDown(KeyCode::Escape)) Cancel();  // closes the topmost modal layer, if any
}

}  // namespace hearth
