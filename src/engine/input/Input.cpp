/*
 * Answers static input queries from the shared InputSystem, adding name lookup and axis values on
 * top. Key names are turned into key codes and then take the same path as the KeyCode overloads.
 * Axes are computed on each call from mouse movement, the wheel or held keys, with no smoothing or
 * stored state here.
 */
#include "engine/input/Input.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/input/InputSystem.h"

namespace hearth {

namespace {

constexpr float MOUSE_SENSITIVITY = 0.1f;

// An unknown name is reported and still returned as KeyCode::None, so the caller's query goes
// ahead with that code.
KeyCode Named(std::string_view name) {
    KeyCode key = KeyFromName(name);
    if (key == KeyCode::None) InputSystem::Get().ReportUnknown("A key", name);
    return key;
}

// Two keys for the same direction count once, and opposite directions cancel: positive and
// positive2 together give 1, while negative with positive2 gives 0. The result is thus -1, 0 or 1.
float Pair(const InputSystem& s, KeyCode negative, KeyCode positive, KeyCode negative2, KeyCode positive2) {
    float v = 0;
    if (s.Key(positive) || s.Key(positive2)) v += 1;
    if (s.Key(negative) || s.Key(negative2)) v -= 1;
    return v;
}

}  // namespace

int Input::TouchCount() {
    // Uses Find rather than Get, so a missing input system simply counts as no touches.
    const InputSystem* s = InputSystem::Find();
    return s ? s->TouchCount() : 0;
}

Touch Input::GetTouch(int index) {
    // A null result marks a bad index; it is logged and answered with a default Touch, so callers
    // always get a value.
    const Touch* t = InputSystem::Get().TouchAt(index);
    if (!t) {
        Log::Error("Input::GetTouch: index " + std::to_string(index) + " is out of bounds (" +
                   std::to_string(TouchCount()) + " touches)");
        return Touch{};
    }
    return *t;
}

bool Input::MultiTouchEnabled() { return Application::MultiTouchEnabled(); }
void Input::SetMultiTouchEnabled(bool enabled) { Application::SetMultiTouchEnabled(enabled); }

bool Input::GetMouseButton(int button) { return InputSystem::Get().Button(button); }
bool Input::GetMouseButtonDown(int button) { return InputSystem::Get().ButtonDown(button); }
bool Input::GetMouseButtonUp(int button) { return InputSystem::Get().ButtonUp(button); }

Vector3 Input::MousePosition() {
    Vector2 p = InputSystem::Get().MousePosition();
    return {p.x, p.y, 0};
}

float Input::GetAxis(std::string_view name) {
    InputSystem& s = InputSystem::Get();
    // Mouse axes are scaled movement and are not limited to -1..1: a delta of 12 gives about 1.2.
    if (name == "Mouse X") return s.MouseDelta().x * MOUSE_SENSITIVITY;
    if (name == "Mouse Y") return s.MouseDelta().y * MOUSE_SENSITIVITY;
    if (name == "Mouse ScrollWheel") return s.Wheel().y * MOUSE_SENSITIVITY;
    if (name == "Horizontal") return Pair(s, KeyCode::Left, KeyCode::Right, KeyCode::A, KeyCode::D);
    if (name == "Vertical") return Pair(s, KeyCode::Down, KeyCode::Up, KeyCode::S, KeyCode::W);
    // Axis names must match exactly, including case, so "horizontal" is reported and reads as 0.
    s.ReportUnknown("An input axis", name);
    return 0;
}

bool Input::GetKey(std::string_view name) { return GetKey(Named(name)); }
bool Input::GetKeyDown(std::string_view name) { return GetKeyDown(Named(name)); }
bool Input::GetKeyUp(std::string_view name) { return GetKeyUp(Named(name)); }
bool Input::GetKey(KeyCode key) { return InputSystem::Get().Key(key); }
bool Input::GetKeyDown(KeyCode key) { return InputSystem::Get().KeyDown(key); }
bool Input::GetKeyUp(KeyCode key) { return InputSystem::Get().KeyUp(key); }
bool Input::AnyKey() { return InputSystem::Get().AnyHeld(); }
bool Input::AnyKeyDown() { return InputSystem::Get().AnyDown(); }

}  // namespace hearth
