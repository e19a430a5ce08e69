#pragma once
// A scripted input source for tests and bots. Calls queue raw input; the input system takes
// everything queued at its next Input phase, so a script reads frame by frame:
//
//     auto& script = ScriptedInput::Install();
//     script.Press({100, 200});  Engine::Step(dt);   // touch 0 began (and mouse button 0 down)
//     script.MoveTo({120, 200}); Engine::Step(dt);   // moved
//     script.Release();          Engine::Step(dt);   // ended
//
// Positions are pixels with the origin bottom-left.
#include <string_view>

#include "engine/Math.h"
#include "engine/input/InputSource.h"
#include "engine/input/Keys.h"

namespace hearth {

class ScriptedInput final : public InputSource {
public:
    // A new scripted source in the current world's input system (owned by it).
    static ScriptedInput& Install();

    // The mouse: button 0 is also touch 0.
    void Press(Vector2 at, int button = 0);
    void MoveTo(Vector2 at);
    void Release(int button = 0);  // where the pointer is
    void Scroll(float notches);
    // Fingers, numbered by the script (any small number); each is a touch of its own.
    void FingerDown(int finger, Vector2 at);
    void FingerMove(int finger, Vector2 at);
    void FingerUp(int finger);
    void FingerCancel(int finger);
    void CancelAll();
    // Keys by name or code; an unknown name is refused with an error.
    void KeyDown(std::string_view name);
    void KeyUp(std::string_view name);
    void KeyDown(KeyCode key);
    void KeyUp(KeyCode key);
    // Presses and releases a key within one frame.
    void Tap(std::string_view key);
    // Any raw event.
    void Push(const InputEvent& e) { _queue.push_back(e); }

    void Poll(std::vector<InputEvent>& out) override;

private:
    void Add(InputEventType type, int code, Vector2 at);
    KeyCode Checked(std::string_view name);
    std::vector<InputEvent> _queue;
    Vector2 _pointer{0, 0};
    Vector2 _fingers[16]{};
};

}  // namespace hearth
