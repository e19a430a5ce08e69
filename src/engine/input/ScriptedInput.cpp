/*
 * Turns script calls into raw input events and holds them in a queue until Poll hands them over in
 * call order. The last mouse position and a position per finger are remembered, so that releases
 * and cancels can be reported where the pointer or finger was. Key names are resolved when the
 * call is made, and an unknown one queues nothing.
 */
#include "engine/input/ScriptedInput.h"

#include <memory>
#include <string>

#include "engine/Log.h"
#include "engine/input/InputSystem.h"

namespace hearth {

ScriptedInput& ScriptedInput::Install() {
    auto source = std::make_shared<ScriptedInput>();
    // Taken before the move empties the pointer; it stays valid as long as the input system keeps
    // the source.
    ScriptedInput& ref = *source;
    InputSystem::Get().AddSource(std::move(source));
    return ref;
}

void ScriptedInput::Add(InputEventType type, int code, Vector2 at) {
    InputEvent e;
    e.type = type;
    e.code = static_cast<uint16_t>(code);
    e.x = at.x;
    e.y = at.y;
    _queue.push_back(e);
}

void ScriptedInput::Press(Vector2 at, int button) {
    _pointer = at;
    Add(InputEventType::MouseDown, button, at);
}

void ScriptedInput::MoveTo(Vector2 at) {
    _pointer = at;
    Add(InputEventType::MouseMove, 0, at);
}

// After Press at (100, 200) and MoveTo (120, 200) the release is reported at (120, 200).
void ScriptedInput::Release(int button) { Add(InputEventType::MouseUp, button, _pointer); }
void ScriptedInput::Scroll(float notches) { Add(InputEventType::MouseWheel, 0, {0, notches}); }

void ScriptedInput::FingerDown(int finger, Vector2 at) {
    // The mask keeps the index within the 16 stored positions; the event itself carries the
    // unmasked number.
    _fingers[finger & 15] = at;
    Add(InputEventType::TouchDown, finger, at);
}

void ScriptedInput::FingerMove(int finger, Vector2 at) {
    _fingers[finger & 15] = at;
    Add(InputEventType::TouchMove, finger, at);
}

void ScriptedInput::FingerUp(int finger) { Add(InputEventType::TouchUp, finger, _fingers[finger & 15]); }
void ScriptedInput::FingerCancel(int finger) { Add(InputEventType::TouchCancel, finger, _fingers[finger & 15]); }
void ScriptedInput::CancelAll() { Add(InputEventType::CancelAll, 0, {0, 0}); }

KeyCode ScriptedInput::Checked(std::string_view name) {
    KeyCode key = KeyFromName(name);
    if (key == KeyCode::None) Log::Error("ScriptedInput: no key is named '" + std::string(name) + "'");
    return key;
}

void ScriptedInput::KeyDown(KeyCode key) {
    if (key != KeyCode::None) Add(InputEventType::KeyDown, static_cast<int>(key), {0, 0});
}
void ScriptedInput::KeyUp(KeyCode key) {
    if (key != KeyCode::None) Add(InputEventType::KeyUp, static_cast<int>(key), {0, 0});
}
void ScriptedInput::KeyDown(std::string_view name) { KeyDown(Checked(name)); }
void ScriptedInput::KeyUp(std::string_view name) { KeyUp(Checked(name)); }
void ScriptedInput::Tap(std::string_view name) {
    // Resolved once, so an unknown name logs one error and both calls below then ignore None.
    KeyCode key = Checked(name);
    KeyDown(key);
    KeyUp(key);
}

void ScriptedInput::Poll(std::vector<InputEvent>& out) {
    out.insert(out.end(), _queue.begin(), _queue.end());
    _queue.clear();
}

}  // namespace hearth
